/*
 * Encodes text in a legacy encoding and percent-encodes the resulting bytes.
 * percent_encode_after_encoding first repairs the UTF-8, then takes it one code point at a time
 * through refused_by_encoder and a single ICU converter. A callback notes what the converter
 * cannot encode, and the caller writes a numeric reference in its place. A last flush ends the
 * converter's shift state.
 */
#include "url/legacy_encoding.h"

#include <array>
#include <memory>
#include <vector>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

namespace qovi::url {

namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// ICU names for the Encoding-standard encodings, whose tables follow the Windows code pages.
const char* icu_name(std::string_view encoding) {
  struct Name {
    std::string_view label;
    const char* icu;
  };
  static constexpr std::array<Name, 12> kNames{{
      {"big5", "Big5-HKSCS"},
      {"euc-jp", "EUC-JP"},
      {"euc-kr", "windows-949"},
      {"gb18030", "GB18030"},
      {"gbk", "GBK"},
      {"iso-2022-jp", "ISO-2022-JP"},
      {"iso-8859-2", "ISO-8859-2"},
      {"shift_jis", "windows-31j"},
      {"windows-1250", "windows-1250"},
      {"windows-1251", "windows-1251"},
      {"windows-1252", "windows-1252"},
      {"koi8-r", "KOI8-R"},
  }};
  // The match is exact, so the name must be in lower case; any other spelling gives nullptr.
  for (const Name& name : kNames) {
    if (name.label == encoding) return name.icu;
  }
  return nullptr;
}

// Where the Encoding standard's encoders differ from ICU's tables: code points they refuse
// (true, with the code point to report) and those they encode as another one (cp changes).
bool refused_by_encoder(std::string_view encoding, UChar32& cp, UChar32& reported) {
  // These are the shift and escape controls of this encoding; written as they are, they would be
  // taken for a change of state. U+FFFD is reported in their place.
  if (encoding == "iso-2022-jp" && (cp == 0x0e || cp == 0x0f || cp == 0x1b)) {
    reported = 0xfffd;
    return true;
  }
  if (encoding == "gb18030" && cp == 0xe5e5) {
    reported = cp;
    return true;
  }
  // The minus sign is encoded as the fullwidth hyphen-minus. false is returned, so the caller goes
  // on with the changed cp.
  if ((encoding == "shift_jis" || encoding == "euc-jp") && cp == 0x2212) cp = 0xff0d;
  return false;
}

// Records the unencodable code point and skips it, so the converter state stays sound.
void record_unencodable(const void* context, UConverterFromUnicodeArgs*, const UChar*, int32_t,
                        UChar32 cp, UConverterCallbackReason reason, UErrorCode* status) {
  // Higher reasons are reset, close and clone notices, not code points. The close notice comes
  // from the converter's destructor, when the variable behind context is already gone, so it must
  // not be written then.
  if (reason > UCNV_IRREGULAR) return;
  *static_cast<UChar32*>(const_cast<void*>(context)) = cp;
  *status = U_ZERO_ERROR;
}

// Next code point of well-formed UTF-8.
UChar32 next_code_point(std::string_view s, std::size_t& i) {
  auto b = [&](std::size_t k) { return UChar32(static_cast<unsigned char>(s[k])); };
  UChar32 lead = b(i);
  // n is the number of continuation bytes, read without a bounds check, so the text must be
  // well-formed. For the bytes E2 82 AC, n is 2, the lead keeps 2, and the loop gives 0x82 and
  // then 0x20AC.
  std::size_t n = lead < 0x80 ? 0 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2 : 3;
  UChar32 cp = n == 0 ? lead : lead & (0x3f >> n);
  for (std::size_t k = 1; k <= n; ++k) cp = (cp << 6) | (b(i + k) & 0x3f);
  i += n + 1;
  return cp;
}

void append_reference(std::string& out, UChar32 cp) {
  // Written already encoded, whatever the set: U+20AC gives "%26%238364%3B", which decodes to
  // "&#8364;".
  out += "%26%23";
  out += std::to_string(cp);
  out += "%3B";
}

// Converts units (possibly none, to flush) and appends the percent-encoded bytes.
bool convert(UConverter* converter, const UChar* units, std::int32_t count, bool flush,
             std::string& out, EncodeSet set, bool space_as_plus) {
  // Sized for one code point with its escape sequences, which is all that a call passes. If it
  // were too small, ICU would report an overflow and the call would fail.
  std::array<char, 32> bytes{};
  char* target = bytes.data();
  const UChar* source = units;
  const UChar* source_end = units + count;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_fromUnicode(converter, &target, bytes.data() + bytes.size(), &source, source_end, nullptr,
                   static_cast<UBool>(flush), &status);
  if (U_FAILURE(status)) return false;
  percent_encode_append(out, std::string_view(bytes.data(), std::size_t(target - bytes.data())),
                        set, space_as_plus);
  return true;
}

}  // namespace

std::optional<std::string> percent_encode_after_encoding(std::string_view encoding,
                                                         std::string_view text, EncodeSet set,
                                                         bool space_as_plus) {
  // Must come first: next_code_point relies on well-formed text.
  std::string utf8 = utf8_replace_invalid(text);
  if (encoding == "utf-8") return percent_encode(utf8, set, space_as_plus);
  const char* name = icu_name(encoding);
  if (name == nullptr) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // One converter serves the whole text, since stateful encodings such as ISO-2022-JP carry their
  // shift state from one character to the next.
  ConverterPtr converter(ucnv_open(name, &status));
  if (U_FAILURE(status)) return std::nullopt;
  UChar32 unencodable = U_SENTINEL;
  ucnv_setFromUCallBack(converter.get(), record_unencodable, &unencodable, nullptr, nullptr,
                        &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    UChar32 cp = next_code_point(utf8, i);
    UChar32 reported = 0;
    if (refused_by_encoder(encoding, cp, reported)) {
      append_reference(out, reported);
      continue;
    }
    // Code points above U+FFFF take two UTF-16 units and must reach the converter together.
    std::array<UChar, 2> units{};
    std::int32_t count = 0;
    U16_APPEND_UNSAFE(units.data(), count, cp);
    // Cleared for each code point, or one failure would add a reference after every later
    // character too.
    unencodable = U_SENTINEL;
    if (!convert(converter.get(), units.data(), count, false, out, set, space_as_plus)) {
      return std::nullopt;
    }
    if (unencodable != U_SENTINEL) append_reference(out, unencodable);
  }
  const UChar none = 0;  // the flush converts nothing: a real pointer keeps the end defined
  if (!convert(converter.get(), &none, 0, true, out, set, space_as_plus)) return std::nullopt;
  return out;
}

}  // namespace qovi::url
