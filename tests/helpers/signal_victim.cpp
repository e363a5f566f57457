// A process that writes an output the way the installation does (the codec
// component decompressing into a target through a replacing file, with the
// signal clean-up Setup installs at start) and stops in the middle, so a test
// can kill it there:
//   signal_victim DATA_FILE TARGET
// Prints "writing" on standard output once the first block is out, then
// waits for standard input to end before it goes on.
#include <iostream>
#include <string>

#include "installer/tlzrw1.h"
#include "platform/files/signals.h"

int main(int argc, char** argv) {
  platform::RemoveTemporariesOnSignals();
  if (argc != 3) {
    std::cerr << "usage: signal_victim DATA_FILE TARGET\n";
    return 2;
  }
  bool stopped = false;
  vcl::Application->SetProcessMessagesHook([&stopped] {
    if (stopped || lzrw1::Tlzrw1::ProgressWritten() == 0) return;
    stopped = true;
    std::cout << "writing" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
  });
  try {
    lzrw1::Tlzrw1 codec(nullptr);
    codec.SetVisible(false);
    codec.InputFile = argv[1];
    codec.OutputFile = argv[2];
    codec.Decompress();
  } catch (const vcl::Exception& e) {
    std::cerr << e.Message() << '\n';
    return 1;
  }
  return 0;
}
