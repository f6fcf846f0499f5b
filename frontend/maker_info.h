// Who made the program and where its updates are. A release sets the real
// names and web host here; these stand-ins use the reserved "example" domain
// so that "Updates" can never lead to a stranger's site.
#pragma once

// Four blanks, "Code" and the author, "Beta" and the tester, the web host and
// one closing blank, separated by "  -  ".
constexpr wchar_t CreditsText[] = L"    Code Tamsolvine  -  Beta Tamsolvine  -  tamsolvine.example ";

constexpr wchar_t WebPageAddress[] = L"https://tamsolvine.example/";
