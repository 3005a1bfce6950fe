// Resource numbers of the publisher module, shared by its code and its resource script.
#pragma once

#define IDR_SIMPLEPUBLISHER 101
