// Which texts are KSeF numbers: only those may name files.
#include <gtest/gtest.h>

#include <string>

#include "cli/common/ksef_number.hpp"

namespace cli {
namespace {

TEST(IsKsefNumber, OnlyWellFormedNumbersNameFiles) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"5265877635-20250304-0100001AF629-AF", true},
        {"0000000000-00000000-000000000000-00", true},
        {"5265877635-20250304-0100001af629-AF", false},  // lower-case hex
        {"5265877635-20250304-0100001AF629-AF0", false},
        {"5265877635-20250304-0100001AF629-A", false},
        {"x5265877635-20250304-0100001AF629-AF", false},
        {"52658776A5-20250304-0100001AF629-AF", false},  // hex where only digits go
        {"5265877635_20250304-0100001AF629-AF", false},  // wrong separator
        {"526587763-520250304-0100001AF629-AF", false},  // right length, dash moved
        {"5265877635-20250304-0100001AF629AF", false},
        {"5265877635-20250304-0100001AF629-AF\n", false},
        {"../../etc/passwd", false},
        {"..", false},
        {".", false},
        {"", false},
        {"sub/5265877635-20250304-0100001AF629-AF", false},
        {"5265877635-20250304-0100001AF6/9-AF", false},
        {"5265877635-20250304-0100001AF6\\9-AF", false},
        {"５265877635-20250304-0100001AF629-AF", false},  // a full-width digit is no ASCII digit
    };
    for (const auto& c : cases) EXPECT_EQ(isKsefNumber(c.text), c.ok) << c.text;
    EXPECT_FALSE(isKsefNumber(std::string("5265877635-20250304-0100001AF629-AF\0", 36)));
}

}  // namespace
}  // namespace cli
