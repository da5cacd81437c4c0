#pragma once
// The patterns of --file-name: how a downloaded invoice's file is named.
#include <array>

#include "util/named.hpp"

namespace output {

// Its KSeF number, its issue month and KSeF number, or the short name of the buyer or the
// seller and the invoice number, with or without the issue month in front.
enum class FileNamePattern { ksefnum, yyyyMmKsefnum, buyerNum, yyyyMmBuyerNum, sellerNum, yyyyMmSellerNum };

inline constexpr std::array<util::Named<FileNamePattern>, 6> kFileNamePatterns{{
    {"ksefnum", FileNamePattern::ksefnum},
    {"yyyy-mm-ksefnum", FileNamePattern::yyyyMmKsefnum},
    {"buyer-num", FileNamePattern::buyerNum},
    {"yyyy-mm-buyer-num", FileNamePattern::yyyyMmBuyerNum},
    {"seller-num", FileNamePattern::sellerNum},
    {"yyyy-mm-seller-num", FileNamePattern::yyyyMmSellerNum},
}};

}  // namespace output
