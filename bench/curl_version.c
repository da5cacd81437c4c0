/* The least that a program linking libcurl statically does: print curl's version. bench/run
   builds it for Windows, against the same libraries as brisval-cli.exe, to time the Windows
   executable's start under wine beside it. */
#include <curl/curl.h>
#include <stdio.h>

int main(void) {
    puts(curl_version());
    return 0;
}
