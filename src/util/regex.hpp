#pragma once
// <regex> for the whole project. GCC 12 reports a false "may be used uninitialized" inside
// libstdc++'s regex compiler when sanitizers are on, which -Werror would turn into a failed
// build; the warning is silenced for the header's own code only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
