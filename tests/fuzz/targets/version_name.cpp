// The rule for a version name the maker's host announces, which becomes part of a file name:
// safe exactly when it holds no "..", and no character of its own (a GBK character's trail
// byte is not one) is a control, DEL or one of \ / : * ? " < > |.
#include <string>

#include "common/version_name.h"
#include "fuzz_support.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name = fuzz_parts(data, size, 1)[0];
    bool safe = name.find("..") == std::string::npos;
    for (std::size_t i = 0; i < name.size(); i += ref::char_len(name, i)) {
        const unsigned char c = name[i];
        if (ref::char_len(name, i) == 1 && (c < 0x20 || c == 0x7F || std::string("\\/:*?\"<>|").find(c) != std::string::npos))
            safe = false;
    }
    FUZZ_CHECK(is_safe_version_name(name) == safe);
    return 0;
}
