#!/usr/bin/env python3
# Writes the name tables through which scripts and hosts reach the DOM interfaces by name
# (Platform/Html/DomMembers.inc) from the interface header Platform/Html/MsHtml.h. Run it after that header changes.
import os, re
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
text = open(os.path.join(ROOT, "Platform/Html/MsHtml.h")).read()

itfs = []  # (name, base, [(method, [(type, argname)])])
for m in re.finditer(r'struct (\w+) : (\w+) \{\n(.*?)\n\};', text, re.S):
    name, base, body = m.group(1), m.group(2), m.group(3)
    methods = []
    for line in body.split("\n"):
        mm = re.match(r'\s*STDMETHOD\((\w+)\)\((.*)\) PURE;', line)
        if not mm: continue
        args = []
        for a in [x.strip() for x in mm.group(2).split(",") if x.strip()]:
            t, n = a.rsplit(" ", 1)
            while n.startswith("*"):
                t += "*"; n = n[1:]
            args.append((t, n))
        methods.append((mm.group(1), args))
    itfs.append((name, base, methods))
by_name = {n: (b, ms) for n, b, ms in itfs}

def all_methods(n):
    b, ms = by_name[n]
    return (all_methods(b) if b in by_name else []) + ms

OUT_SCALAR = {"BSTR*": "BSTR", "long*": "long", "VARIANT_BOOL*": "VARIANT_BOOL", "VARIANT*": "VARIANT"}

def is_out(t):
    return t.endswith("**") or t in OUT_SCALAR

def call(itf, method, args, put):
    """The body of a thunk calling method with the script's arguments."""
    ins, out = list(args), None
    if ins and is_out(ins[-1][0]) and not put:
        out = ins.pop()
    exprs = []
    for i, (t, _) in enumerate(ins):
        if t == "BSTR": exprs.append("a.bstr(%d)" % i)
        elif t in ("long", "LONG"): exprs.append("a.number(%d)" % i)
        elif t == "VARIANT_BOOL": exprs.append("a.boolean(%d)" % i)
        elif t == "VARIANT": exprs.append("a.variant(%d)" % i)
        elif t == "VARIANT*": exprs.append("a.variantRef(%d)" % i)
        elif t == "SAFEARRAY*": exprs.append("a.rest(%d)" % i)
        elif t.endswith("*") and not t.endswith("**"):
            exprs.append("a.object<%s>(%d, IID_%s)" % (t[:-1], i, t[:-1]))
        else: raise SystemExit("unknown argument type %s in %s::%s" % (t, itf, method))
    lines = ["auto* i = static_cast<%s*>(o);" % itf]
    if out is None:
        lines.append("return a.done(i->%s(%s));" % (method, ", ".join(exprs)))
    else:
        t = out[0]
        if t in OUT_SCALAR:
            decl = {"BSTR": "BSTR v = nullptr;", "long": "long v = 0;", "VARIANT_BOOL": "VARIANT_BOOL v = VARIANT_FALSE;",
                    "VARIANT": "VARIANT v; VariantInit(&v);"}[OUT_SCALAR[t]]
        else:
            decl = "%s v = nullptr;" % t[:-1]
        lines.append(decl)
        lines.append("HRESULT hr = i->%s(%s);" % (method, ", ".join(exprs + ["&v"])))
        lines.append("return a.result(hr, v, r);")
    return " ".join(lines)

out = ["// Name tables of the DOM interfaces: each member's name and the thunks that call it with script arguments.",
       "// Written by tools/domdispatch_gen.py from MsHtml.h; included by DomDispatch.cpp only.", ""]
tables = []
for name, base, _ in itfs:
    members = {}  # name -> [getter, putter, method]
    order = []
    for method, args in all_methods(name):
        if method.startswith("get_") and len(args) == 1:
            key, slot = method[4:], 0
        elif method.startswith("put_") and len(args) == 1:
            key, slot = method[4:], 1
        else:
            key, slot = method, 2
        if key not in members:
            members[key] = [None, None, None]; order.append(key)
        members[key][slot] = call(name, method, args, slot == 1)
    out.append("const Member kMembers%s[] = {" % name)
    for key in order:
        g, p, m = members[key]
        def thunk(body):
            return "[](void* o, Args& a, VARIANT* r) -> HRESULT { (void)r; %s }" % body if body else "nullptr"
        out.append('    {u"%s", %s,\n     %s,\n     %s},' % (key, thunk(g), thunk(p), thunk(m)))
    out.append("};")
    out.append("")
    tables.append(name)
out.append("const Interface kInterfaces[] = {")
for name in tables:
    out.append("    {&IID_%s, kMembers%s, sizeof(kMembers%s) / sizeof(Member)}," % (name, name, name))
out.append("};")
out.append("")
open(os.path.join(ROOT, "Platform/Html/DomMembers.inc"), "w").write("\n".join(out))
