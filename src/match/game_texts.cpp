#include "match/game_texts.h"

const std::array<vx_GameTexts::Text, 87> vx_GameTexts::RandomNames{
    "Aaron",  "Abel",    "Adrian",  "Alba",    "Alec",    "Alma",    "Amos",    "Anika",  "Arlo",   "Astrid",
    "Basil",  "Bea",     "Bram",    "Bruno",   "Cato",    "Celia",   "Cyrus",   "Dario",  "Della",  "Dmitri",
    "Edda",   "Elio",    "Emil",    "Enzo",    "Esme",    "Ezra",    "Fabian",  "Faye",   "Felix",  "Frida",
    "Gael",   "Greta",   "Gus",     "Hana",    "Hugo",    "Ida",     "Igor",    "Ines",   "Ivo",    "Jana",
    "Jasper", "Joel",    "Juno",    "Kai",     "Kaia",    "Kasimir", "Lars",    "Lena",   "Levi",   "Lotte",
    "Luca",   "Mads",    "Maren",   "Milo",    "Mira",    "Nadia",   "Nico",    "Nils",   "Nora",   "Odin",
    "Olga",   "Otto",    "Pavel",   "Petra",   "Quinn",   "Rafa",    "Rhea",    "Rico",   "Rune",   "Sami",
    "Selma",  "Silas",   "Soren",   "Talia",   "Teo",     "Thea",    "Tomas",   "Ugo",    "Vera",   "Viggo",
    "Wanda",  "Wim",     "Xaver",   "Yara",    "Yusuf",   "Zara",    "Zeno"};

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A placeholder is "{" digits "}" naming an argument; anything else is copied as written.
    if (pattern[i] == '{') {
      std::size_t close = pattern.find('}', i + 1);
      if (close != std::string_view::npos && close > i + 1) {
        std::string_view digits = pattern.substr(i + 1, close - i - 1);
        bool numeric = digits.find_first_not_of("0123456789") == std::string_view::npos && digits.size() < 4;
        if (numeric) {
          std::size_t index = std::stoul(std::string(digits));
          if (index < args.size()) {
            out += *(args.begin() + index);
            i = close;
            continue;
          }
        }
      }
    }
    out += pattern[i];
  }
  return out;
}
