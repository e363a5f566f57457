// What a data set holds: the five data files in the order they are installed,
// each with the name it is installed under and the text shown meanwhile, and
// the name of the digest list that may come with them. The installer reads
// sets by it and the tool makes and checks them by it.
#pragma once

namespace mainfrm {

struct InstallStep {
  const char* InputName;
  const char* OutputName;
  const char* PanelText;
};
inline constexpr InstallStep InstallSteps[5] = {
    {"data.1", "Vqdctl.exe", "첫 번째 파일을 인스톨하고 있습니다."},
    {"data.2", "Vqddrv00.dll", "두 번째 파일을 인스톨하고 있습니다."},
    {"data.3", "Vqdmod00.dll", "세 번째 파일을 인스톨하고 있습니다."},
    {"data.4", "Vqdswp00.dll", "네 번째 파일을 인스톨하고 있습니다."},
    {"data.5", "Vqdwav00.tbl", "다섯 번째 파일을 인스톨하고 있습니다."},
};

// A data set may carry the SHA-256 of each data file, in the format sha256sum
// writes.
inline constexpr const char* DataSetSumsName = "SHA256SUMS";

}  // namespace mainfrm
