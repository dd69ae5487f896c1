// Process entry. The console and window front ends are wired in here as they arrive.
#include <cstdio>

#include "i18n/text_format.h"

int main(int argc, char** argv) {
  (void)argv;
  std::printf("%s\n",
              pictorix::TitleWithVersion(pictorix::ProductTitle, pictorix::ProgramVersion).c_str());
  if (argc > 1) {
    std::printf("Conversion is not available in this build yet.\n");
    return 1;
  }
  return 0;
}
