// Reply decoding against plain references: percent escapes, UTF-8 to GBK, the UTF-16
// converters; and the charset step, through which GBK text makes the round trip out to a
// declared charset and back. The input is a charset name and the text.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "reference.h"
#include "web/decode.h"
#include "web/http_request_parts.h"
#include "web/url_parts.h"

namespace {

const std::string kNulUnit(2, '\0');

// A declared name and the iconv name the text is written in.
struct Charset {
    const char* declared;
    const char* written;
};
const Charset kCharsets[] = {
    {"utf-8", "UTF-8"}, {"UTF-8", "UTF-8"},         {"gbk", "CP936"},       {"GB2312", "CP936"},
    {"gb18030", "GB18030"}, {"utf-16le", "UTF-16LE"}, {"big5", "BIG5"},      {"euc-jp", "EUC-JP"},
    {"iso-2022-jp", "ISO-2022-JP"}, {"windows-1252", "CP1252"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> p = fuzz_parts(data, size, 2);
    const std::string& text = p[1];

    const std::string plain = ref::percent_decode(text);
    FUZZ_CHECK(decode_response_text(text) == plain);
    FUZZ_CHECK(decode_response_text(text, true) == ref::gbk_encode(ref::utf8_decode(plain)));
    FUZZ_CHECK(decode_response_text(percent_encode(text)) == text);

    const std::u32string from_utf8 = ref::utf8_decode(text);
    FUZZ_CHECK(utf8_to_gbk(text) == ref::gbk_encode(from_utf8));
    FUZZ_CHECK(multibyte_to_utf16(text) == ref::utf16le(from_utf8) + kNulUnit);
    FUZZ_CHECK(multibyte_to_utf16(text, kCodePageGbk) == ref::utf16le(ref::gbk_decode(text)) + kNulUnit);
    // The text's bytes read as UTF-16 units.
    const std::u32string units = ref::from_utf16le(text);
    FUZZ_CHECK(utf16_to_multibyte(text) == ref::gbk_encode(units));
    FUZZ_CHECK(utf16_to_multibyte(text, kCodePageGbk) == ref::gbk_encode(units));
    FUZZ_CHECK(utf16_to_multibyte(text, kCodePageUtf8) == ref::utf8_encode(units));
    FUZZ_CHECK(utf16_to_multibyte(text, 1252).empty());
    FUZZ_CHECK(multibyte_to_utf16(text, 1252).empty());

    // The round trip: what GBK can hold, written in each charset, reads back as the same text.
    // Control bytes are left out: an escape would start a shift sequence of ISO-2022-JP.
    std::string whole;
    for (char c : ref::whole_gbk(text))
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\r' || c == '\n') whole += c;
    const std::u32string code_points = ref::gbk_decode(whole);
    for (const Charset& c : kCharsets) {
        const std::string written = ref::encode_as(code_points, c.written);
        if (written.empty() != whole.empty()) continue;  // the charset lacks one of the characters
        const std::optional<Text> read = decode_declared_charset(written, c.declared);
        FUZZ_CHECK(read.has_value() && *read == whole);
    }
    // The same text with its last character cut short, as a body cut at a ceiling ends: what
    // came before reads back, then a substitute. Not in ISO-2022-JP, whose text ends with a
    // shift back that a cut would take instead.
    if (!code_points.empty()) {
        const std::u32string head(code_points.begin(), code_points.end() - 1);
        const std::vector<bool> starts = ref::boundaries(whole);
        std::size_t last = whole.size() - 1;
        while (!starts[last]) --last;
        const std::string head_text = whole.substr(0, last);
        for (const Charset& c : kCharsets) {
            if (std::string(c.written) == "ISO-2022-JP") continue;
            const std::string written = ref::encode_as(code_points, c.written);
            const std::string head_written = ref::encode_as(head, c.written);
            if (written.size() < head_written.size() + 2 || written.compare(0, head_written.size(), head_written) != 0)
                continue;
            const std::optional<Text> read = decode_declared_charset(written.substr(0, written.size() - 1), c.declared);
            FUZZ_CHECK(read.has_value() && read->size() > head_text.size());
            FUZZ_CHECK(read->compare(0, head_text.size(), head_text) == 0 && (*read)[head_text.size()] == '?');
        }
    }
    // A page names its charset in a meta tag.
    const std::string page = "<html><meta charset=\"utf-8\">" + ref::utf8_encode(code_points);
    const DeclaredCharset declared = find_declared_charset(page);
    FUZZ_CHECK(declared.ran && declared.charset == "utf-8");
    FUZZ_CHECK(decode_declared_charset(page, declared.charset) == "<html><meta charset=\"utf-8\">" + whole);

    // Only the first 1,024 bytes are searched, as they stand: a name they cut is read cut.
    const std::string filler(text.size() % 1100, ' '), tag = "<meta charset=\"big5\">";
    const std::size_t name_at = filler.size() + 15;
    const std::string seen = name_at < 1024 ? std::string("big5").substr(0, 1024 - name_at) : "";
    FUZZ_CHECK(find_declared_charset(filler + tag + text).charset == seen);

    // Any name, read from the input or the input's own page: the result never holds a NUL.
    for (const Text& name : {find_declared_charset(text).charset, Text(p[0].substr(0, 40))}) {
        if (name.empty()) continue;
        if (std::optional<Text> body = decode_declared_charset(text, name))
            FUZZ_CHECK(body->find('\0') == std::string::npos);
    }
    return 0;
}
