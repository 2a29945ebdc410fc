#pragma once
// Error texts for people: the framework's error box and the formatter that the dialogs and the
// filter framework use.
//
// An error value is either a plain code (all bits of the high half set: -4502) or a result that
// carries a module id (the code in the high 16 bits, the module's id in the low 16 bits).

#include <cstddef>
#include <cstdint>

class SDKDriverBaseC;

// Writes the text of an error value into buffer (at most size - 1 characters and a terminator):
// a plain code as "<text> (<code>)"; a value with a module id, given a driver, as
// "<text> [<module name>] (<code>)", or "<text> (<code>)" when the module has no name or `plain`
// is set. Without a driver a value with a module id is reduced to its plain code. Returns the
// code, 16 bits sign-extended; 0 for a value that is not negative (the buffer is left alone, as
// it is for a null buffer or size 0). A formatting that starts while another one runs on the same
// thread returns the code and writes nothing.
int32_t SDKFormatErrorText(SDKDriverBaseC* driver, int32_t value, char* buffer, std::size_t size, bool plain);

// Shows the text of an error value (formatted as above, translated inside the driver's locale
// scope) in a box with the information icon and the title "Scanner Error", owned by the driver's
// window when there is one. Returns the 16-bit code sign-extended; 0 and no box for a value that
// is not negative.
int32_t SDKShowErrorBox(SDKDriverBaseC* driver, int32_t value);
