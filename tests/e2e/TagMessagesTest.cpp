// Every tag and choice message, sent by an application through DivOrod to the installed driver,
// as one script of messages with their expected results: each step sees the state the steps
// before it left.
#include <cstdio>
#include <string>

#include "tests/e2e/DriverSession.h"

namespace e2e {
namespace {

// Selects how the second message argument is made. A long travels in the argument itself, a
// rational or a text as a pointer. kNone and kNull both leave it 0; kNull marks the rows where a
// pointer is required and its absence is the point of the step.
enum class In { kNone, kLong, kRat, kText, kNull };
// Names the type the driver writes, and so how Format reads the buffer. With kNone no buffer is
// handed over and the second argument stays as In made it.
enum class Out { kNone, kLong, kShort, kFlags, kRat, kText };

// One row of the script: a message, its input and what must come back. Rows are filled by
// position, so the order of the fields is the order of the columns, and a field inserted in the
// middle would shift the rows. The defaults let a row stop early: {"Window 1", ZIZ_TAG_SET_LONG,
// ISIS_TAG_WINDOW, 0, In::kLong, 1} sends 1 and expects result 0.
struct Step {
  const char* what;
  uint32_t message;
  uint16_t tag = 0;
  // For choices, 0xFFFF asks for the first entry, 0xFFFE for the last and 0xFFFD for the step,
  // which a list refuses.
  uint16_t high = 0;  // index, text size or operation
  In in = In::kNone;
  int32_t a = 0;  // long value, or numerator
  // It defaults to 1, so a rational row with only a numerator would mean a whole number; 600 and 2
  // send 600/2.
  int32_t b = 1;  // denominator
  // Required when in is kText, since the pointer is passed on as it is.
  const char* text = nullptr;
  Out out = Out::kNone;
  // Compared exactly, so a positive answer such as the 5 of the flags row can be expected too.
  int32_t result = 0;  // a code below -4000 stands for its error result
  // Looked at only when the row has an output and the message succeeded; rows that expect an error
  // leave it out.
  const char* expected = "";
  // Checked as the growth of the next module's message count during this one step.
  int forwarded = -1;  // 1: the next module received the message, 0: it did not, -1: either
};

// Returns the code unchanged and only marks an error in the table. The translation into a result
// is left to the test body, which calls Err while the script runs.
constexpr int32_t E(int32_t code) { return code; }

// Turns each kind of output into text, so that a single string column can hold the expectation for
// numbers, flags, rationals and texts. The buffer must hold the type that out names.
std::string Format(Out out, const void* buffer) {
  // Used for the flags alone: "0x", at most eight digits and the terminator fit easily.
  char text[64];
  switch (out) {
    case Out::kLong:
      return std::to_string(*static_cast<const int32_t*>(buffer));
    case Out::kShort:
      // Reads 16 bits only. Reading 32 would mix in the filler that the test puts in the buffer
      // before each message.
      return std::to_string(*static_cast<const int16_t*>(buffer));
    case Out::kFlags:
      std::snprintf(text, sizeof text, "0x%X", *static_cast<const uint32_t*>(buffer));
      return text;
    case Out::kRat: {
      const auto* r = static_cast<const IsisRational*>(buffer);
      // The pair is shown as the driver gave it, without reducing it. "300/1" after a set of 600/2
      // therefore proves that the driver itself answers in lowest terms.
      return std::to_string(r->numerator) + "/" + std::to_string(r->denominator);
    }
    case Out::kText:
      // Relies on a terminator inside the buffer; the test puts one in the last byte in case the
      // driver writes none.
      return static_cast<const char*>(buffer);
    default:
      return "";
  }
}

// clang-format off
const Step kScript[] = {
    // Listing: tag 0 enumerates the numbered tags in registration order.
    {"count of tags", ZIZ_TAG_GET_LENGTH, 0, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "169"},
    {"first tag", ZIZ_TAG_GET_LONG, 0, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "1536"},
    {"last tag", ZIZ_TAG_GET_LONG, 0, 168, In::kNone, 0, 1, nullptr, Out::kLong, 0, "5928"},
    {"past the last tag", ZIZ_TAG_GET_LONG, 0, 169, In::kNone, 0, 1, nullptr, Out::kLong, E(ERR_BAD_ARGUMENT)},
    {"type of a long", ZIZ_TAG_GET_TYPE, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "4"},
    {"type of a rational", ZIZ_TAG_GET_TYPE, ISIS_TAG_XRESOLUTION, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "5"},
    {"type of a text", ZIZ_TAG_GET_TYPE, kPageSize, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "2"},
    {"undeclared tag", ZIZ_TAG_GET_LONG, kUndeclared, 0, In::kNone, 0, 1, nullptr, Out::kLong, E(ERR_TAG_NOT_FOUND)},
    {"undeclared type", ZIZ_TAG_GET_TYPE, kUndeclared, 0, In::kNone, 0, 1, nullptr, Out::kShort, E(ERR_TAG_NOT_FOUND)},
    {"TWAIN capability", ZIZ_TAG_GET_TWAIN_CAP, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "0"},

    // Values after the start: every tag at its default.
    {"manual brightness", ZIZ_TAG_GET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "128"},
    {"long default", ZIZ_TAG_GET_LONG, ISIS_TAG_CONTRAST, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "4"},
    {"rational default", ZIZ_TAG_GET_RATIONAL, ISIS_TAG_XRESOLUTION, 0, In::kNone, 0, 1, nullptr, Out::kRat, 0, "200/1"},
    {"text", ZIZ_TAG_GET_ASCII, kPageSize, 64, In::kNone, 0, 1, nullptr, Out::kText, 0, "Letter - 8.5 x 11 in"},
    {"label of a list", ZIZ_TAG_GET_ASCII, ISIS_TAG_SCAN_TYPE, 64, In::kNone, 0, 1, nullptr, Out::kText, 0, "Automatic"},
    {"label of a range", ZIZ_TAG_GET_ASCII, ISIS_TAG_WINDOW, 64, In::kNone, 0, 1, nullptr, Out::kText, 0, "Both"},
    {"level as text", ZIZ_TAG_GET_ASCII, ISIS_TAG_BRIGHTNESS, 64, In::kNone, 0, 1, nullptr, Out::kText, 0, "128"},
    {"number as text", ZIZ_TAG_GET_ASCII, ISIS_TAG_CONTRAST, 64, In::kNone, 0, 1, nullptr, Out::kText, 0, "4"},
    {"rational as text", ZIZ_TAG_GET_ASCII, ISIS_TAG_XRESOLUTION, 64, In::kNone, 0, 1, nullptr, Out::kText, 0, "200"},
    {"text cut to the size", ZIZ_TAG_GET_ASCII, kPageSize, 5, In::kNone, 0, 1, nullptr, Out::kText, 0, "Lett"},
    {"size 1: empty", ZIZ_TAG_GET_ASCII, kPageSize, 1, In::kNone, 0, 1, nullptr, Out::kText, 0, ""},
    {"length of a text", ZIZ_TAG_GET_LENGTH, kPageSize, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "21"},
    {"values of a long", ZIZ_TAG_GET_LENGTH, ISIS_TAG_CONTRAST, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "1"},

    // Window 0: a per-window set writes windows 1 and -1, a read shows window 1.
    {"set at Window 0", ZIZ_TAG_SET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kLong, 50, 1, nullptr, Out::kNone, 0, "", 1},
    {"Window 1", ZIZ_TAG_SET_LONG, ISIS_TAG_WINDOW, 0, In::kLong, 1},
    {"front has it", ZIZ_TAG_GET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "50"},
    {"Window -1", ZIZ_TAG_SET_LONG, ISIS_TAG_WINDOW, 0, In::kLong, -1},
    {"back has it", ZIZ_TAG_GET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "50"},
    // The back window alone.
    {"set at the back", ZIZ_TAG_SET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kLong, 90},
    {"Window 1 again", ZIZ_TAG_SET_LONG, ISIS_TAG_WINDOW, 0, In::kLong, 1},
    {"front kept its value", ZIZ_TAG_GET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "50"},
    // The front window sets the back window too, and Window stays 1.
    {"set at the front", ZIZ_TAG_SET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kLong, 70},
    {"Window still 1", ZIZ_TAG_GET_LONG, ISIS_TAG_WINDOW, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "1"},
    {"to the back", ZIZ_TAG_SET_LONG, ISIS_TAG_WINDOW, 0, In::kLong, -1},
    {"back followed", ZIZ_TAG_GET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "70"},
    {"as text too", ZIZ_TAG_SET_ASCII, ISIS_TAG_WINDOW, 0, In::kText, 0, 1, "Front"},
    {"text at the front", ZIZ_TAG_SET_ASCII, ISIS_TAG_BRIGHTNESS, 0, In::kText, 0, 1, "33"},
    {"to the back once more", ZIZ_TAG_SET_LONG, ISIS_TAG_WINDOW, 0, In::kLong, -1},
    {"back followed the text", ZIZ_TAG_GET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "33"},
    {"Window 0", ZIZ_TAG_SET_LONG, ISIS_TAG_WINDOW, 0, In::kLong, 0},
    {"Window 0 reads window 1", ZIZ_TAG_GET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "33"},

    // Values outside the choices: refused, and the value stays.
    {"above the range", ZIZ_TAG_SET_LONG, ISIS_TAG_CONTRAST, 0, In::kLong, 999, 1, nullptr, Out::kNone, E(ERR_BAD_ARGUMENT)},
    {"the value before", ZIZ_TAG_GET_LONG, ISIS_TAG_CONTRAST, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "4"},
    {"below the manual range", ZIZ_TAG_SET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kLong, -100, 1, nullptr, Out::kNone, E(ERR_BAD_ARGUMENT)},
    {"the manual value before", ZIZ_TAG_GET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "33"},
    {"a preset", ZIZ_TAG_SET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kLong, -2},
    {"its level", ZIZ_TAG_GET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "160"},
    // A list: a value it does not list is refused and the value stays; a label sets its value.
    {"resolution not listed", ZIZ_TAG_SET_RATIONAL, ISIS_TAG_XRESOLUTION, 0, In::kRat, 325, 1, nullptr, Out::kNone, E(ERR_BAD_ARGUMENT)},
    {"stays", ZIZ_TAG_GET_RATIONAL, ISIS_TAG_XRESOLUTION, 0, In::kNone, 0, 1, nullptr, Out::kRat, 0, "200/1"},
    {"rational 600/2", ZIZ_TAG_SET_RATIONAL, ISIS_TAG_XRESOLUTION, 0, In::kRat, 600, 2},
    {"is listed", ZIZ_TAG_GET_RATIONAL, ISIS_TAG_XRESOLUTION, 0, In::kNone, 0, 1, nullptr, Out::kRat, 0, "300/1"},
    {"Y follows X", ZIZ_TAG_GET_RATIONAL, ISIS_TAG_YRESOLUTION, 0, In::kNone, 0, 1, nullptr, Out::kRat, 0, "300/1"},
    {"not listed", ZIZ_TAG_SET_LONG, ISIS_TAG_SCAN_TYPE, 0, In::kLong, 2, 1, nullptr, Out::kNone, E(ERR_BAD_ARGUMENT)},
    {"it stays", ZIZ_TAG_GET_LONG, ISIS_TAG_SCAN_TYPE, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "0"},
    {"by label", ZIZ_TAG_SET_ASCII, ISIS_TAG_SCAN_TYPE, 0, In::kText, 0, 1, "Duplex"},
    {"the labelled value", ZIZ_TAG_GET_LONG, ISIS_TAG_SCAN_TYPE, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "4"},
    {"text list", ZIZ_TAG_SET_ASCII, kPageSize, 0, In::kText, 0, 1, "A4 - 210 x 297 mm"},
    {"listed text", ZIZ_TAG_GET_ASCII, kPageSize, 64, In::kNone, 0, 1, nullptr, Out::kText, 0, "A4 - 210 x 297 mm"},
    {"unlisted text", ZIZ_TAG_SET_ASCII, kPageSize, 0, In::kText, 0, 1, "B5"},
    {"reads as the default", ZIZ_TAG_GET_ASCII, kPageSize, 64, In::kNone, 0, 1, nullptr, Out::kText, 0, "Letter - 8.5 x 11 in"},
    // An unavailable tag reads its disabled value and offers it alone: another value is refused;
    // sets of 1792-1898 stay in the driver.
    {"unavailable", ZIZ_TAG_SET_LONG, kPlanarConfiguration, 0, In::kLong, 2, 1, nullptr, Out::kNone, E(ERR_BAD_ARGUMENT)},
    {"disabled value", ZIZ_TAG_GET_LONG, kPlanarConfiguration, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "1"},

    // Choices.
    {"list count", ZIZ_CHOICE_GET_COUNT, ISIS_TAG_SCAN_TYPE, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "3"},
    {"list entry", ZIZ_CHOICE_GET_LONG, ISIS_TAG_SCAN_TYPE, 1, In::kNone, 0, 1, nullptr, Out::kLong, 0, "3"},
    {"first entry", ZIZ_CHOICE_GET_LONG, ISIS_TAG_SCAN_TYPE, 0xFFFF, In::kNone, 0, 1, nullptr, Out::kLong, 0, "0"},
    {"last entry", ZIZ_CHOICE_GET_LONG, ISIS_TAG_SCAN_TYPE, 0xFFFE, In::kNone, 0, 1, nullptr, Out::kLong, 0, "4"},
    {"no step in a list", ZIZ_CHOICE_GET_LONG, ISIS_TAG_SCAN_TYPE, 0xFFFD, In::kNone, 0, 1, nullptr, Out::kLong, E(ERR_BAD_ARGUMENT)},
    {"outside the list", ZIZ_CHOICE_GET_LONG, ISIS_TAG_SCAN_TYPE, 7, In::kNone, 0, 1, nullptr, Out::kLong, E(ERR_BAD_ARGUMENT)},
    {"entry label", ZIZ_CHOICE_GET_ASCII, ISIS_TAG_SCAN_TYPE, 2, In::kNone, 0, 1, nullptr, Out::kText, 0, "Duplex"},
    {"label length", ZIZ_CHOICE_GET_ASCII_LEN, ISIS_TAG_SCAN_TYPE, 2, In::kNone, 0, 1, nullptr, Out::kShort, 0, "7"},
    {"range label", ZIZ_CHOICE_GET_ASCII, ISIS_TAG_WINDOW, 0, In::kNone, 0, 1, nullptr, Out::kText, 0, "Back Window 2"},
    {"range entry", ZIZ_CHOICE_GET_LONG, ISIS_TAG_WINDOW, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "-2"},
    {"automatic label", ZIZ_CHOICE_GET_ASCII, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kText, 0, "Auto"},
    {"list flags", ZIZ_CHOICE_GET_FLAGS, ISIS_TAG_SCAN_TYPE, 0, In::kNone, 0, 1, nullptr, Out::kFlags, 0, "0x40000"},
    {"range flags", ZIZ_CHOICE_GET_FLAGS, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kFlags, 0, "0x20000"},
    {"any-value flags", ZIZ_CHOICE_GET_FLAGS, ISIS_TAG_SCANNER_ID, 0, In::kNone, 0, 1, nullptr, Out::kFlags, 0, "0x80000"},
    {"range count", ZIZ_CHOICE_GET_COUNT, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "259"},
    {"no step in a rational list", ZIZ_CHOICE_GET_RATIONAL, ISIS_TAG_XRESOLUTION, 0xFFFD, In::kNone, 0, 1, nullptr, Out::kRat, E(ERR_BAD_ARGUMENT)},
    {"rational last", ZIZ_CHOICE_GET_RATIONAL, ISIS_TAG_XRESOLUTION, 0xFFFE, In::kNone, 0, 1, nullptr, Out::kRat, 0, "600/1"},
    {"choices of an undeclared tag", ZIZ_CHOICE_GET_COUNT, kUndeclared, 0, In::kNone, 0, 1, nullptr, Out::kShort, E(ERR_TAG_NOT_FOUND)},

    // Modifications: excluded and included values, cleared again.
    {"exclude 0", ZIZ_CHOICE_MODIFY_LONG, ISIS_TAG_SCAN_TYPE, ZIZ_MODIFY_ADD_EXCLUDED, In::kLong, 0},
    {"two left", ZIZ_CHOICE_GET_COUNT, ISIS_TAG_SCAN_TYPE, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "2"},
    {"default moves to the first", ZIZ_TAG_GET_LONG_DEF, ISIS_TAG_SCAN_TYPE, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "3"},
    {"include 4 only", ZIZ_CHOICE_MODIFY_LONG, ISIS_TAG_SCAN_TYPE, ZIZ_MODIFY_ADD_INCLUDED, In::kLong, 4},
    {"one left", ZIZ_CHOICE_GET_COUNT, ISIS_TAG_SCAN_TYPE, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "1"},
    {"unknown operation", ZIZ_CHOICE_MODIFY_LONG, ISIS_TAG_SCAN_TYPE, 9, In::kLong, 2},
    {"clear included", ZIZ_CHOICE_MODIFY_LONG, ISIS_TAG_SCAN_TYPE, ZIZ_MODIFY_CLEAR_INCLUDED, In::kNone},
    {"clear excluded", ZIZ_CHOICE_MODIFY_LONG, ISIS_TAG_SCAN_TYPE, ZIZ_MODIFY_CLEAR_EXCLUDED, In::kNone},
    {"all back", ZIZ_CHOICE_GET_COUNT, ISIS_TAG_SCAN_TYPE, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "3"},
    {"exclude a text", ZIZ_CHOICE_MODIFY_ASCII, kPageSize, ZIZ_MODIFY_ADD_EXCLUDED, In::kText, 0, 1, "A4 - 210 x 297 mm"},
    {"texts left", ZIZ_CHOICE_GET_COUNT, kPageSize, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "10"},
    {"include a rational", ZIZ_CHOICE_MODIFY_RATIONAL, ISIS_TAG_XRESOLUTION, ZIZ_MODIFY_ADD_INCLUDED, In::kRat, 300, 1},
    {"of one value", ZIZ_CHOICE_GET_COUNT, ISIS_TAG_XRESOLUTION, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "1"},
    {"a long modification of a rational tag", ZIZ_CHOICE_MODIFY_LONG, ISIS_TAG_XRESOLUTION, ZIZ_MODIFY_CLEAR_INCLUDED, In::kNone},
    {"does nothing", ZIZ_CHOICE_GET_COUNT, ISIS_TAG_XRESOLUTION, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "1"},
    {"clear it", ZIZ_CHOICE_MODIFY_RATIONAL, ISIS_TAG_XRESOLUTION, ZIZ_MODIFY_CLEAR_INCLUDED, In::kNone},
    {"the list again", ZIZ_CHOICE_GET_COUNT, ISIS_TAG_XRESOLUTION, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "5"},
    {"modifying an undeclared tag", ZIZ_CHOICE_MODIFY_LONG, kUndeclared, ZIZ_MODIFY_ADD_EXCLUDED, In::kLong, 1},

    // Defaults.
    {"long default", ZIZ_TAG_GET_LONG_DEF, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "128"},
    {"rational default", ZIZ_TAG_GET_RATIONAL_DEF, ISIS_TAG_XRESOLUTION, 0, In::kNone, 0, 1, nullptr, Out::kRat, 0, "200/1"},
    {"text default", ZIZ_TAG_GET_ASCII_DEF, kPageSize, 64, In::kNone, 0, 1, nullptr, Out::kText, 0, "Letter - 8.5 x 11 in"},
    {"text default length", ZIZ_TAG_GET_LENGTH_DEF, kPageSize, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "21"},
    {"long default count", ZIZ_TAG_GET_LENGTH_DEF, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "1"},

    // Several values in one element; each value is checked against the choices.
    {"three values", ZIZ_TAG_SET_LENGTH, ISIS_TAG_SCAN_TYPE, 0, In::kLong, 3},
    {"counted", ZIZ_TAG_GET_LENGTH, ISIS_TAG_SCAN_TYPE, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "3"},
    {"third value set", ZIZ_TAG_SET_LONG, ISIS_TAG_SCAN_TYPE, 2, In::kLong, 4},
    {"third value read", ZIZ_TAG_GET_LONG, ISIS_TAG_SCAN_TYPE, 2, In::kNone, 0, 1, nullptr, Out::kLong, 0, "4"},
    {"an unlisted value", ZIZ_TAG_SET_LONG, ISIS_TAG_SCAN_TYPE, 1, In::kLong, 1, 1, nullptr, Out::kNone, E(ERR_BAD_ARGUMENT)},
    {"second value read", ZIZ_TAG_GET_LONG, ISIS_TAG_SCAN_TYPE, 1, In::kNone, 0, 1, nullptr, Out::kLong, 0, "0"},
    {"no fourth value", ZIZ_TAG_GET_LONG, ISIS_TAG_SCAN_TYPE, 3, In::kNone, 0, 1, nullptr, Out::kLong, E(ERR_BAD_ARGUMENT)},
    {"one value again", ZIZ_TAG_SET_LENGTH, ISIS_TAG_SCAN_TYPE, 0, In::kLong, 1},

    // Back to the defaults: one tag, then all.
    {"one tag's default", ZIZ_TAG_SET_DEFAULT, ISIS_TAG_CONTRAST},
    {"its default value", ZIZ_TAG_GET_LONG, ISIS_TAG_CONTRAST, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "4"},
    {"every tag's default", ZIZ_TAG_SET_DEFAULT, 0},
    {"list default", ZIZ_TAG_GET_LONG, ISIS_TAG_SCAN_TYPE, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "0"},
    {"brightness default", ZIZ_TAG_GET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "128"},
    {"an undeclared tag's default", ZIZ_TAG_SET_DEFAULT, kUndeclared},

    // Saved values: Brightness saves the automatic and manual values it is made of.
    {"save", ZIZ_TAG_SAVE_VALUE, ISIS_TAG_BRIGHTNESS},
    {"change", ZIZ_TAG_SET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kLong, 10},
    {"restore", ZIZ_TAG_RESTORE_VALUE, ISIS_TAG_BRIGHTNESS},
    {"the saved value", ZIZ_TAG_GET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "128"},
    {"nothing more to restore", ZIZ_TAG_RESTORE_VALUE, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kNone, E(ERR_BAD_ARGUMENT)},
    {"nothing to flush", ZIZ_TAG_FLUSH_VALUE, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kNone, E(ERR_BAD_ARGUMENT)},
    {"save again", ZIZ_TAG_SAVE_VALUE, ISIS_TAG_BRIGHTNESS},
    {"change again", ZIZ_TAG_SET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kLong, 20},
    {"flush keeps it", ZIZ_TAG_FLUSH_VALUE, ISIS_TAG_BRIGHTNESS},
    {"the new value", ZIZ_TAG_GET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "20"},
    {"save an undeclared tag", ZIZ_TAG_SAVE_VALUE, kUndeclared, 0, In::kNone, 0, 1, nullptr, Out::kNone, E(ERR_TAG_NOT_FOUND)},
    {"save every tag", ZIZ_TAG_SAVE_VALUE, 0},
    {"change two", ZIZ_TAG_SET_LONG, ISIS_TAG_CONTRAST, 0, In::kLong, 6},
    {"and a text", ZIZ_TAG_SET_ASCII, kPageSize, 0, In::kText, 0, 1, "A5 - 148 x 210 mm"},
    {"restore every tag", ZIZ_TAG_RESTORE_VALUE, 0},
    {"contrast back", ZIZ_TAG_GET_LONG, ISIS_TAG_CONTRAST, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "4"},
    {"text back", ZIZ_TAG_GET_ASCII, kPageSize, 64, In::kNone, 0, 1, nullptr, Out::kText, 0, "Letter - 8.5 x 11 in"},
    {"empty stacks are no error for all", ZIZ_TAG_RESTORE_VALUE, 0},

    // The sub-tags of the image format tags.
    {"258 count", ZIZ_TAG_MSG_866, ISIS_TAG_BITS_PER_SAMPLE, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "2"},
    {"259 count", ZIZ_TAG_MSG_866, ISIS_TAG_COMPRESSION, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "1"},
    {"277 count", ZIZ_TAG_MSG_866, ISIS_TAG_SAMPLES_PER_PIXEL, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "3"},
    {"other count", ZIZ_TAG_MSG_866, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "0"},
    {"258 index 1", ZIZ_TAG_MSG_867, ISIS_TAG_BITS_PER_SAMPLE, 1, In::kNone, 0, 1, nullptr, Out::kShort, 0, "262"},
    {"258 index 0", ZIZ_TAG_MSG_867, ISIS_TAG_BITS_PER_SAMPLE, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "259"},
    {"259 index 0", ZIZ_TAG_MSG_867, ISIS_TAG_COMPRESSION, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "262"},
    {"277 index 2", ZIZ_TAG_MSG_867, ISIS_TAG_SAMPLES_PER_PIXEL, 2, In::kNone, 0, 1, nullptr, Out::kShort, 0, "262"},
    {"277 index 1", ZIZ_TAG_MSG_867, ISIS_TAG_SAMPLES_PER_PIXEL, 1, In::kNone, 0, 1, nullptr, Out::kShort, 0, "259"},
    {"277 index 0", ZIZ_TAG_MSG_867, ISIS_TAG_SAMPLES_PER_PIXEL, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "258"},
    {"other index", ZIZ_TAG_MSG_867, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kShort, 0, "0"},

    // What the driver passes down the pipe.
    {"flags are the next module's", ZIZ_TAG_GET_FLAGS, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kNone, 5, "", 1},
    {"set of an undeclared tag", ZIZ_TAG_SET_LONG, kUndeclared, 0, In::kLong, 1, 1, nullptr, Out::kNone, 0, "", 1},
    {"set of a declared tag", ZIZ_TAG_SET_LONG, ISIS_TAG_CONTRAST, 0, In::kLong, 3, 1, nullptr, Out::kNone, 0, "", 1},
    {"the scan type is the driver's own", ZIZ_TAG_SET_LONG, ISIS_TAG_SCAN_TYPE, 0, In::kLong, 3, 1, nullptr, Out::kNone, 0, "", 0},
    {"sets of 1792-1898 stay", ZIZ_TAG_SET_LONG, 1800, 0, In::kLong, 1, 1, nullptr, Out::kNone, 0, "", 0},
    {"reads stay", ZIZ_TAG_GET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kNone, 0, 1, nullptr, Out::kLong, 0, "20", 0},

    // Arguments that must point somewhere.
    {"no place for the value", ZIZ_TAG_GET_LONG, ISIS_TAG_BRIGHTNESS, 0, In::kNull, 0, 1, nullptr, Out::kNone, E(ERR_BAD_ARGUMENT)},
    {"no text", ZIZ_TAG_SET_ASCII, kPageSize, 0, In::kNull, 0, 1, nullptr, Out::kNone, E(ERR_BAD_ARGUMENT)},
    {"no rational", ZIZ_TAG_SET_RATIONAL, ISIS_TAG_XRESOLUTION, 0, In::kNull, 0, 1, nullptr, Out::kNone, E(ERR_BAD_ARGUMENT)},
    {"no choice buffer", ZIZ_CHOICE_GET_ASCII, ISIS_TAG_SCAN_TYPE, 0, In::kNull, 0, 1, nullptr, Out::kNone, E(ERR_BAD_ARGUMENT)},
};
// clang-format on

class TagMessages : public DriverSession {};

// Runs the whole table in one test because the rows depend on each other: "back followed" reads 70
// only because "set at the front" wrote it two steps earlier. A row added in the middle must undo
// its effect, as the modification rows do by clearing what they added, or the later expectations
// change.
TEST_F(TagMessages, ScriptOfEveryMessage) {
  // The driver hands the flags message down the pipe, so the row expecting 5 reads this answer. It
  // has to be in place before the loop starts.
  m_Host.Next().SetAnswer(ZIZ_TAG_GET_FLAGS, 5);
  for (const Step& step : kScript) {
    // Names the row in a failure message; all rows share the same source lines.
    SCOPED_TRACE(step.what);
    intptr_t arg2 = 0;
    // Built for every row, though only kRat uses it. It is declared outside the switch so that it
    // is still alive when Send follows its address.
    IsisRational rational{step.a, step.b};
    // Aligned so that it can be read as a number or a rational. Choice texts are asked for by
    // index and carry no size, so the array must be longer than the longest label in the script.
    alignas(8) char out[256];
    // The filler exposes an output that was never written: an untouched long would read 2021161080
    // (0x78787878) and an untouched short 30840, values no row expects.
    std::memset(out, 'x', sizeof out);
    // Ends the text within the array even if the driver wrote no terminator.
    out[sizeof out - 1] = '\0';
    switch (step.in) {
      case In::kLong:
        arg2 = step.a;
        break;
      case In::kRat:
        arg2 = Ptr(&rational);
        break;
      case In::kText:
        arg2 = Ptr(step.text);
        break;
      // kNone and kNull keep the 0 set above, which the driver sees as a null pointer where it
      // wants one.
      default:
        break;
    }
    // The buffer replaces whatever the input put there, so a row can either send a value or read
    // one. This is why the rows testing a null pointer have Out::kNone: any other output would
    // give the driver a valid address.
    if (step.out != Out::kNone) arg2 = Ptr(out);
    // The count runs on through the session and the same message occurs in many rows, so only the
    // difference across this Send says anything about the step.
    const size_t before = m_Host.Next().Count(step.message);
    const int32_t result = Send(step.message, IsisTagArgument(step.tag, step.high), arg2);
    // Codes marked with E lie below -4000 and are translated by Err; 0 and positive results such
    // as 5 are compared as they stand.
    const int32_t expected = step.result < -4000 ? Err(step.result) : step.result;
    // Stops at the first wrong result, since the later rows would start from a state the script
    // does not foresee.
    ASSERT_EQ(result, expected) << m_Host.ErrorText(result);
    // After an error the buffer may still hold only filler, so its content is not compared.
    if (step.out != Out::kNone && result >= 0) {
      EXPECT_EQ(Format(step.out, out), step.expected);
    }
    if (step.forwarded >= 0) {
      // The difference must match exactly. "set at Window 0" writes two windows in the driver, yet
      // the next module receives the message once.
      EXPECT_EQ(m_Host.Next().Count(step.message) - before, size_t(step.forwarded));
    }
  }
}

TEST_F(TagMessages, TextCopyNeverWritesPastTheSizeGiven) {
  // Longer than either size passed below, so a write past the size lands inside the array, where
  // it can be seen.
  char buffer[8];
  // '#' does not occur in the page size text, so any byte that changed was written by the driver.
  std::memset(buffer, '#', sizeof buffer);
  // Size 3 leaves room for two characters and the terminator. Cutting the text is not an error:
  // the result is still 0.
  ASSERT_EQ(Send(ZIZ_TAG_GET_ASCII, IsisTagArgument(kPageSize, 3), Ptr(buffer)), 0);
  EXPECT_STREQ(buffer, "Le");
  // The first byte beyond the size given must keep its filler.
  EXPECT_EQ(buffer[3], '#');
  // Filled again because the first call overwrote the start of the buffer.
  std::memset(buffer, '#', sizeof buffer);
  ASSERT_EQ(Send(ZIZ_TAG_GET_ASCII, IsisTagArgument(kPageSize, 0), Ptr(buffer)), 0);
  EXPECT_EQ(buffer[0], '#');  // size 0: nothing written at all
}

TEST_F(TagMessages, DeviceTagsHaveNoNumberBeforeTheStart) {
  // A fresh instance: only the framework's own tags are numbered at open.
  isis::IsisHost other;
  // The fixture's own session is already started, so the state before the start needs a second
  // host that is loaded and opened only.
  ASSERT_EQ(other.Load(), 0);
  ASSERT_GE(other.Open(), 0);
  // Starts at -1 so that a count that was never written cannot pass for an answer.
  int32_t count = -1;
  // Tag 0 stands for the list of numbered tags; its length is 4 here and 169 in the script, which
  // runs after the start.
  ASSERT_EQ(other.Send(ZIZ_TAG_GET_LENGTH, IsisTagArgument(0), Ptr(&count)), 0);
  EXPECT_EQ(count, 4);  // ScannerID, Configurations, Config_1, DefaultPageSize
  int32_t value = 0;
  // Brightness gives the same error as an undeclared tag until its instance is started.
  EXPECT_EQ(other.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(ISIS_TAG_BRIGHTNESS), Ptr(&value)), Err(ERR_TAG_NOT_FOUND));
  // The start gives the device's tags their numbers; the identical read that failed above succeeds
  // after it.
  ASSERT_GE(other.Send(ZIZ_DRV_SDRIVER), 0);
  EXPECT_EQ(other.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(ISIS_TAG_BRIGHTNESS), Ptr(&value)), 0);
  // The manual brightness default, the same value the script reads first.
  EXPECT_EQ(value, 128);
  EXPECT_EQ(other.Close(), 0);
}

TEST_F(TagMessages, TwoInstancesKeepTheirOwnValues) {
  // Lives beside the fixture's m_Host, so two opened and started drivers exist at once for the
  // rest of the test.
  isis::IsisHost other;
  ASSERT_EQ(other.Load(), 0);
  ASSERT_GE(other.Open(), 0);
  ASSERT_GE(other.Send(ZIZ_DRV_SDRIVER), 0);
  // Goes to the fixture's driver only. 5 differs from the default 4, so a value shared between the
  // two would show in the next read.
  ASSERT_EQ(SetLong(ISIS_TAG_CONTRAST, 5), 0);
  int32_t value = 0;
  ASSERT_EQ(other.Send(ZIZ_TAG_GET_LONG, IsisTagArgument(ISIS_TAG_CONTRAST), Ptr(&value)), 0);
  EXPECT_EQ(value, 4);
  // Lookups alternate between the two drivers' arrays.
  for (uint16_t tag : {ISIS_TAG_USE_OLD_AFFECTS, ISIS_TAG_SCANNER_ID, ISIS_TAG_CONTRAST}) {
    // Only the result matters here: value merely gives the driver a place to write the type. Each
    // round asks the other driver first and the fixture's second, for three different tags.
    EXPECT_GE(other.Send(ZIZ_TAG_GET_TYPE, IsisTagArgument(tag), Ptr(&value)), 0);
    EXPECT_GE(GetLong(tag), 0);
  }
  // Checked again after the alternating lookups, to show that they did not lead the fixture's
  // reads to the other instance's values.
  EXPECT_EQ(GetLong(ISIS_TAG_CONTRAST), 5);
  EXPECT_EQ(other.Close(), 0);
}

}  // namespace
}  // namespace e2e
