// Reply decoding: percent escapes, UTF-8 to GBK, the UTF-16 converters and the charset step.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "web/decode.h"
#include "web/http_request_parts.h"
#include "web/url_parts.h"

namespace {

// GBK text that every converter must carry through UTF-16 unchanged: characters the code
// page defines, nothing it has to replace.
bool is_whole_gbk(const std::string& text) {
    const Bytes units = multibyte_to_utf16(text, kCodePageGbk);
    for (std::size_t i = 0; i + 1 < units.size(); i += 2)
        if (units[i] == '\xFD' && units[i + 1] == '\xFF') return false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = gbk_char_len(text, i);
        if (n == 1 && static_cast<unsigned char>(text[i]) >= 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = fuzz_parts(data, size, 2);
    const std::string& text = p[1];

    const Text decoded = decode_response_text(text);
    FUZZ_CHECK(decoded.size() <= text.size());
    FUZZ_CHECK(decoded.find('\0') == std::string::npos);
    FUZZ_CHECK(decode_response_text(percent_encode(text)) == text);
    const Text converted = decode_response_text(text, true);
    FUZZ_CHECK(converted.find('\0') == std::string::npos);

    // What the converter makes is GBK that survives the trip through UTF-16.
    const Text gbk = utf8_to_gbk(text);
    FUZZ_CHECK(gbk.find('\0') == std::string::npos);
    if (is_whole_gbk(gbk)) FUZZ_CHECK(utf16_to_multibyte(multibyte_to_utf16(gbk, kCodePageGbk)) == gbk);
    if (is_whole_gbk(text)) {
        const Bytes units = multibyte_to_utf16(text, kCodePageGbk);
        FUZZ_CHECK(units.size() % 2 == 0);
        FUZZ_CHECK(utf16_to_multibyte(units, kCodePageGbk) == text);
        FUZZ_CHECK(utf8_to_gbk(utf16_to_multibyte(units, kCodePageUtf8)) == text);
    }
    FUZZ_CHECK(utf16_to_multibyte(text, 1252).empty());
    FUZZ_CHECK(multibyte_to_utf16(text, 1252).empty());

    // The charset step: the name read from the page and a name given by the input.
    const DeclaredCharset declared = find_declared_charset(text);
    for (const Text& name : {declared.charset, Text(p[0].substr(0, 40)), Text("utf-8"), Text("GB2312")}) {
        if (name.empty()) continue;
        if (std::optional<Text> body = decode_declared_charset(text, name))
            FUZZ_CHECK(body->find('\0') == std::string::npos);
    }
    return 0;
}
