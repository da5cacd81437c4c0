#include "invoice/verification_link.hpp"

#include <gtest/gtest.h>

namespace {

using invoice::LinkHost;
using invoice::verificationLink;

// Worked by hand: SHA-256("abc") is
//   ba7816bf 8f01cfea 414140de 5dae2223 b00361a3 96177a9c b410ff61 f20015ad;
// its Base64 is "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=", which in the URL alphabet and
// without padding is "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0" (a "+", a "/" and a "=" each
// show that their rule holds). P_1 2026-12-01 is 01-12-2026.
TEST(VerificationLink, AWorkedExample) {
    EXPECT_EQ(verificationLink("5260250274", "2026-12-01", "abc", LinkHost::prod),
              "https://qr.ksef.mf.gov.pl/invoice/5260250274/01-12-2026/ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
    EXPECT_EQ(verificationLink("5260250274", "2026-12-01", "abc", LinkHost::test),
              "https://qr-test.ksef.mf.gov.pl/invoice/5260250274/01-12-2026/"
              "ungWv48Bz-pBQUDeXa4iI7ADYaOWF3qctBD_YfIAFa0");
}

// SHA-256 of no bytes: e3b0c442 98fc1c14 9afbf4c8 996fb924 27ae41e4 649b934c a495991b 7852b855,
// Base64 "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=". A single-digit day and month get
// their zero.
TEST(VerificationLink, NoBytesAndSmallDayAndMonth) {
    EXPECT_EQ(verificationLink("1002058949", "2027-01-05", "", LinkHost::prod),
              "https://qr.ksef.mf.gov.pl/invoice/1002058949/05-01-2027/47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
}

TEST(VerificationLink, AnIssueDateThatIsNoDate) {
    for (const char* date : {"01-12-2026", "2026-02-30", ""}) {
        const auto link = verificationLink("5260250274", date, "abc", LinkHost::prod);
        ASSERT_FALSE(link.has_value()) << date;
        EXPECT_EQ(link.error().message(),
                  std::string("verification link: P_1 is not a date yyyy-mm-dd: \"") + date + "\"");
    }
}

}  // namespace
