// One of the writers of wine_profile_race.sh: sets PREFIX1=1 ... PREFIXn=n in
// [drivers] of FILE through the INI writer, one call each, as fast as it can.
// It says it is ready by making READY, then waits for GO to exist, so that
// two writers started one after the other still write at once.
//   profile_race_writer FILE PREFIX COUNT READY GO
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/rtl/sysutils.h"
#include "platform/windows/profile.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: profile_race_writer FILE PREFIX COUNT READY GO\n");
    return 2;
  }
  if (FILE* ready = std::fopen(argv[4], "w")) std::fclose(ready);
  while (!platform::FileExists(argv[5])) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const int count = std::atoi(argv[3]);
  for (int i = 1; i <= count; ++i) {
    const std::string value = std::to_string(i);
    std::string error;
    if (!platform::WritePrivateProfileString("drivers", argv[2] + value, value, argv[1], &error)) {
      std::fprintf(stderr, "profile_race_writer: %s: %s\n", argv[1], error.c_str());
      return 1;
    }
  }
  return 0;
}
