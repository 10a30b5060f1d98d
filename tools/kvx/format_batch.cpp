// `kvx format --batch`: JSON lines in, JSON lines out.
//
// Request:  {"mask": string|null, "flags": int, "symbols": {"decimal",
//            "separator", "currency", "overflow", "escape": string},
//            "op": ..., "arg": text|number, "char": int, "index": int}
// Response: for "parse" the model's fields; otherwise
//           {"result": ..., "PicMask": ..., "LiteralMap": ...}; for a line
//           that cannot be served {"error": "..."}.
// Floating-point results are texts: the shortest that reads back to the
// same double (float results widened first), so "nan" and "inf" fit too.
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <map>
#include <new>
#include <string>

#include "format_request.h"
#include "kvx/platform/text.h"

namespace kvx::tools {
namespace {

using fmtengine::PicFmtEngine;
using Json = nlohmann::ordered_json;
using platform::utf16ToUtf8;
using platform::utf8ToUtf16;

// The indent of -1 keeps an answer on one line, which the line protocol depends on. Bytes that are
// not valid UTF-8 are replaced instead of raising an exception; this matters because error answers
// are built inside catch handlers, where a second exception would leave runFormatBatchLine and end
// the batch.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Treats a null member like a missing one, so callers test a single pointer. The pointer leads
// into the request and is good only as long as the request lives unchanged.
const Json* member(const Json& request, const char* name) {
  const auto it = request.find(name);
  return it == request.end() || it->is_null() ? nullptr : &*it;
}

std::string textField(const Json& value, const std::string& name) {
  if (!value.is_string()) throw FormatRequestError("\"" + name + "\" must be a string");
  return value.get<std::string>();
}

// The result is within min and max, which lets callers cast it to a narrower type without changing
// it. The max must not be negative, since it is also compared as an unsigned number. A number
// written with a fraction, such as 1.0, is refused.
int64_t integerField(const Json* value, const std::string& name, int64_t min, int64_t max) {
  if (!value) throw FormatRequestError("\"" + name + "\" is missing");
  if (!value->is_number_integer()) throw FormatRequestError("\"" + name + "\" must be an integer");
  // The value is compared in the type it is stored in. Converted first, 18446744073709551615 would
  // turn into -1 and pass a range that allows negative numbers. Once the upper limit holds, the
  // conversion below cannot lose anything.
  if (value->is_number_unsigned() ? value->get<uint64_t>() > uint64_t(max) : value->get<int64_t>() > max) {
    throw FormatRequestError("\"" + name + "\" is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
  }
  const int64_t v = value->is_number_unsigned() ? int64_t(value->get<uint64_t>()) : value->get<int64_t>();
  if (v < min) throw FormatRequestError("\"" + name + "\" is out of range (" + std::to_string(min) + " to " + std::to_string(max) + ")");
  return v;
}

std::u16string textArgument(const Json& request) {
  const Json* arg = member(request, "arg");
  if (!arg) throw FormatRequestError("\"arg\" is missing");
  return utf8ToUtf16(textField(*arg, "arg"));
}

// A number, or a text holding one (so tools can send "nan" and "inf").
double floatingArgument(const Json& request) {
  const Json* arg = member(request, "arg");
  if (!arg) throw FormatRequestError("\"arg\" is missing");
  // Integers are taken here too; beyond 2^53 they may be rounded to the nearest double.
  if (arg->is_number()) return arg->get<double>();
  if (arg->is_string()) return parseFloatingArgument(arg->get<std::string>(), "\"arg\"");
  throw FormatRequestError("\"arg\" must be a number");
}

int64_t integerArgument(const Json& request, int64_t min, int64_t max) {
  return integerField(member(request, "arg"), "arg", min, max);
}

FormatSymbols readSymbols(const Json& request) {
  FormatSymbols symbols;
  const Json* given = member(request, "symbols");
  if (!given) return symbols;
  if (!given->is_object()) throw FormatRequestError("\"symbols\" must be an object");
  // Maps each JSON name to the field it fills in the local symbols object, so a further symbol
  // needs just one more entry here.
  const std::map<std::string, std::optional<std::string>*> fields = {
      {"decimal", &symbols.decimal}, {"separator", &symbols.separator}, {"currency", &symbols.currency},
      {"overflow", &symbols.overflow}, {"escape", &symbols.escape}};
  for (const auto& [name, value] : given->items()) {
    const auto field = fields.find(name);
    if (field == fields.end()) throw FormatRequestError("unknown symbol \"" + name + "\"");
    // A null leaves the symbol unset, as if it were not named, while an empty string does set it.
    if (!value.is_null()) *field->second = textField(value, "symbols." + name);
  }
  return symbols;
}

// Turns a misspelled key into an error instead of silently ignoring it. It does not check that a
// key suits the op: "index" sent along with "format" passes and has no effect.
void checkKnownKeys(const Json& request) {
  static const char* const kKeys[] = {"mask", "flags", "symbols", "op", "arg", "char", "index"};
  for (const auto& [name, value] : request.items()) {
    if (std::find(std::begin(kKeys), std::end(kKeys), name) == std::end(kKeys)) {
      throw FormatRequestError("unknown field \"" + name + "\"");
    }
  }
}

// The JSON type keeps insertion order, so the order of these assignments is the order of the
// fields in the answer.
Json parseResponse(const PicFmtEngine& engine) {
  const fmtengine::MaskModel& m = engine.model();
  Json out;
  out["RawPicMask"] = utf16ToUtf8(m.RawPicMask);
  out["PicMask"] = utf16ToUtf8(m.PicMask);
  out["LiteralMap"] = utf16ToUtf8(m.LiteralMap);
  out["PicFlags"] = m.PicFlags;
  out["FormatType"] = m.FormatType;
  out["FormatMode"] = m.FormatMode;
  out["TotalChars"] = m.TotalChars;
  out["MaxChars"] = m.MaxChars;
  out["MinChars"] = m.MinChars;
  out["Truncate"] = m.Truncate;
  out["Trim"] = m.Trim;
  out["Signed"] = m.Signed;
  out["NoPlusSign"] = m.NoPlusSign;
  out["DecimalChars"] = m.DecimalChars;
  return out;
}

// Runs the operation and gives its "result" value.
Json runOperation(PicFmtEngine& engine, const std::string& op, const Json& request) {
  std::u16string text;
  // The engine call is the argument of this lambda, so it has already filled text when the body
  // runs. The result code is checked before the text is converted.
  const auto textResult = [&](int32_t result) {
    checkEngineResult(result);
    return Json(utf16ToUtf8(text));
  };
  if (op == "format") return textResult(engine.FormatString(textArgument(request), text));
  if (op == "format_short") {
    // The limits match the type of the engine's parameter, so 40000 is answered with a range error
    // instead of wrapping to -25536.
    return textResult(engine.FormatShort(int16_t(integerArgument(request, INT16_MIN, INT16_MAX)), text));
  }
  if (op == "format_int") return textResult(engine.FormatInt(int32_t(integerArgument(request, INT32_MIN, INT32_MAX)), text));
  if (op == "format_long") {
    return textResult(engine.FormatLong(int32_t(integerArgument(request, INT32_MIN, INT32_MAX)), text));
  }
  if (op == "format_float") return textResult(engine.FormatFloat(float(floatingArgument(request)), text));
  if (op == "format_double") return textResult(engine.FormatDouble(floatingArgument(request), text));
  if (op == "unformat" || op == "unformat_string") return textResult(engine.UnformatString(textArgument(request), text));
  if (op == "unformat_short") {
    int16_t value = 0;
    checkEngineResult(engine.UnformatShort(textArgument(request), value));
    return value;
  }
  if (op == "unformat_int" || op == "unformat_long") {
    int32_t value = 0;
    checkEngineResult(op == "unformat_int" ? engine.UnformatInt(textArgument(request), value)
                                           : engine.UnformatLong(textArgument(request), value));
    return value;
  }
  if (op == "unformat_float") {
    float value = 0;
    checkEngineResult(engine.UnformatFloat(textArgument(request), value));
    return shortestNumberText(double(value));
  }
  if (op == "unformat_double") {
    double value = 0;
    checkEngineResult(engine.UnformatDouble(textArgument(request), value));
    return shortestNumberText(value);
  }
  if (op == "index") {
    int16_t position = 0;
    checkEngineResult(engine.GetIndexPosition(int16_t(integerField(member(request, "index"), "index", INT16_MIN, INT16_MAX)), position));
    return position;
  }
  if (op == "validate") {
    const auto character = char16_t(integerField(member(request, "char"), "char", 0, 0xFFFF));
    const auto index = int16_t(integerField(member(request, "index"), "index", INT16_MIN, INT16_MAX));
    const int32_t result = engine.ValidateChar(character, index);
    // "Not valid" is a regular answer of ValidateChar, so only codes other than these two are
    // handed to the error check.
    if (result != fmtengine::kResultOk && result != fmtengine::kResultFalse) checkEngineResult(result);
    // 0 means that the character may stand there and 1 that it may not, the reverse of a truth
    // value.
    return result == fmtengine::kResultOk ? 0 : 1;
  }
  throw FormatRequestError("unknown op \"" + op + "\"");
}

// Throws for a request it cannot serve and leaves it to runFormatBatchLine to make the error
// answer. The engine is built before the op is looked at, so a flags value out of range is
// reported ahead of an unknown op.
Json serve(const Json& request) {
  if (!request.is_object()) throw FormatRequestError("a request must be a JSON object");
  checkKnownKeys(request);
  const Json* op = member(request, "op");
  if (!op) throw FormatRequestError("\"op\" is missing");
  const std::string operation = textField(*op, "op");

  const Json* mask = member(request, "mask");
  const std::string maskText = mask ? textField(*mask, "mask") : std::string();
  const Json* flags = member(request, "flags");
  // The range covers signed and unsigned 32-bit notation: -1 and 4294967295 both give the bits
  // 0xFFFFFFFF.
  const uint32_t flagBits = flags ? uint32_t(integerField(flags, "flags", INT32_MIN, UINT32_MAX)) : 0;
  PicFmtEngine engine = makeFormatEngine(maskText, flagBits, readSymbols(request));

  if (operation == "parse") return parseResponse(engine);
  Json out;
  out["result"] = runOperation(engine, operation, request);
  // The mask fields are read after the operation has run, so they show the model as the operation
  // left it.
  out["PicMask"] = utf16ToUtf8(engine.model().PicMask);
  out["LiteralMap"] = utf16ToUtf8(engine.model().LiteralMap);
  return out;
}

}  // namespace

std::string runFormatBatchLine(std::string_view line) {
  // Whatever one line does wrong is that line's answer: the batch serves
  // the next line as if nothing happened.
  Json request;
  try {
    request = Json::parse(line);
  } catch (const Json::exception& e) {  // also numbers beyond a double's range
    return dump(Json{{"error", std::string("not JSON: ") + e.what()}});
  } catch (const std::bad_alloc&) {
    return dump(Json{{"error", "not enough memory to read the request"}});
  }
  // Handlers are tried in order, so the one for std::exception has to stay last; placed earlier it
  // would also catch the JSON and memory errors.
  try {
    return dump(serve(request));
  } catch (const FormatRequestError& e) {
    return dump(Json{{"error", e.what()}});
  } catch (const Json::exception& e) {
    return dump(Json{{"error", e.what()}});
  } catch (const std::bad_alloc&) {
    return dump(Json{{"error", "not enough memory to serve the request"}});
  } catch (const std::exception& e) {
    return dump(Json{{"error", e.what()}});
  }
}

namespace {

// End means that not a single byte was left. A last line without a line end still counts as Line.
enum class LineRead { Line, TooLong, End };

// The next line, without its line end; a line over kMaxBatchLineBytes is
// read to its end and dropped, so it costs no more memory than one at the
// limit and the batch goes on after it.
LineRead readLine(std::istream& in, std::string& line) {
  line.clear();
  // Reading from the buffer directly bypasses the stream's own state, which is why the end of
  // input is recorded by hand below.
  std::streambuf& input = *in.rdbuf();
  bool tooLong = false;
  // any turns true after the first byte. It tells the end of the input from a last line without a
  // line end: "a", a line end and "b" give two lines and then End.
  for (bool any = false;; any = true) {
    const int c = input.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      in.setstate(std::ios::eofbit);
      if (!any) return LineRead::End;
      break;
    }
    if (c == '\n') break;
    // A carriage return counts towards the limit, so a line of exactly the limit that ends in CR
    // LF is too long.
    if (line.size() < kMaxBatchLineBytes)
      line.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
  if (tooLong) return LineRead::TooLong;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return LineRead::Line;
}

}  // namespace

// Writes one answer for each input line, in the same order, an empty line included, so a caller
// can match them by position. The flush after each answer lets a tool on a pipe wait for it before
// sending the next request.
void runFormatBatch(std::istream& in, std::ostream& out) {
  std::string line;
  for (LineRead read; (read = readLine(in, line)) != LineRead::End;) {
    if (read == LineRead::TooLong)
      out << dump(Json{{"error", "line longer than " + std::to_string(kMaxBatchLineBytes) + " bytes"}});
    else
      out << runFormatBatchLine(line);
    out << '\n' << std::flush;
  }
}

}  // namespace kvx::tools
