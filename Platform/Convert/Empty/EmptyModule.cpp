// One of the kit's modules that carry no call of their own: the engines load them all, in order, before its calls.
