// The library table of docs/dependencies.md is the build's picture: it names every library and
// program of src/ with the project libraries it links, the links have no cycle, and every
// project include in src/ is of the file's own library or of one it links (directly or through
// the libraries it links).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
// Root of the checkout, passed in by the build as a macro; both docs/ and src/ are found from it,
// so the tests don't depend on the working directory.
const fs::path kSource = VXFPS_SOURCE_DIR;

// One row of the table. An empty files set is a value with a meaning, the whole folder, and Owner
// relies on it.
struct Library {
  std::string folder;           // relative to src/
  std::set<std::string> files;  // names without endings; empty: the whole folder
  std::set<std::string> links;
};
using Table = std::map<std::string, Library>;

// Strips blanks and tabs at both ends. A cell of blanks alone has no first character to keep, so
// it gives an empty string instead of calling substr with npos.
std::string Trim(std::string s) {
  const auto first = s.find_first_not_of(" \t");
  const auto last = s.find_last_not_of(" \t");
  return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// Walks the regex matches and keeps capture 1, the text between the backticks. A cell with no
// backticks gives an empty vector, which is how a row states that it links nothing.
std::vector<std::string> Quoted(const std::string& cell) {  // the `names` of a cell
  std::vector<std::string> names;
  static const std::regex name("`([^`]+)`");
  for (std::sregex_iterator it(cell.begin(), cell.end(), name), end; it != end; ++it) names.push_back((*it)[1]);
  return names;
}

// Keeps the rows that look like library rows and silently skips other lines. A document that can't
// be opened gives an empty table, which the first test turns into a failure.
Table ReadTable() {
  std::ifstream doc(kSource / "docs/dependencies.md");
  Table table;
  for (std::string line; std::getline(doc, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    // The leading bar is dropped first, or the first piece would be an empty cell and every index
    // below would be off by one. "| `a` | `b` | `c` |" gives three cells.
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(Trim(cell));
    if (cells.size() < 3) continue;
    const auto name = Quoted(cells[0]);
    const auto files = Quoted(cells[1]);
    // A library row has exactly one quoted name and one quoted place. This lets other tables stand
    // in the same document.
    if (name.size() != 1 || files.size() != 1) continue;
    Library library;
    const std::string declared = files[0];
    // A row may name some files of a folder. For "net/{a, b}" brace is 3 and the size is 10, so
    // the folder is "net" and the list is the 10 - 3 - 3 = 4 characters "a, b", without the
    // closing brace.
    if (const auto brace = declared.find("/{"); brace != std::string::npos) {
      library.folder = declared.substr(0, brace);
      std::istringstream list(declared.substr(brace + 2, declared.size() - brace - 3));
      for (std::string file; std::getline(list, file, ',');) library.files.insert(Trim(file));
    } else {
      library.folder = declared;
    }
    for (const auto& link : Quoted(cells[2])) library.links.insert(link);
    table[name[0]] = library;
  }
  return table;
}

// Every target of src/ with its direct project links, as CMake sees them.
std::map<std::string, std::set<std::string>> ReadBuildLinks() {
  // Each line is a target, a colon and its links separated by blanks.
  std::ifstream file(VXFPS_LINKS_FILE);
  std::map<std::string, std::set<std::string>> links;
  for (std::string line; std::getline(file, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Indexing creates the entry even when no link follows, so a target without links still has to
    // have its row in the table.
    auto& set = links[line.substr(0, colon)];
    std::istringstream list(line.substr(colon + 1));
    for (std::string link; list >> link;) {
      // The links file also names libraries that are not the project's; the table lists project
      // links alone, so just these two prefixes are kept for the comparison.
      if (link.rfind("vx_", 0) == 0 || link.rfind("vxfps", 0) == 0) set.insert(link);
    }
  }
  return links;
}

// Follows the links depth first. The starting name is not put in by itself: it appears in the
// result only if some link leads back to it, and LinksHaveNoCycle depends on that.
std::set<std::string> Reachable(const Table& table, const std::string& from) {
  std::set<std::string> seen;
  std::function<void(const std::string&)> visit = [&](const std::string& name) {
    const auto it = table.find(name);
    if (it == table.end()) return;
    // A name is visited only when newly inserted. Without this a cycle in the table would recurse
    // without end instead of being reported.
    for (const auto& link : it->second.links)
      if (seen.insert(link).second) visit(link);
  };
  visit(from);
  return seen;
}

// The library a file of src/ belongs to: a row that names it, else the row of its folder.
std::string Owner(const Table& table, const fs::path& relative) {
  // The folder has to match exactly; a row for "a" does not cover "a/b". The stem is compared
  // without its ending, so a header and its source file share one owner.
  const std::string folder = relative.parent_path().generic_string();
  const std::string stem = relative.stem().string();
  std::string whole;
  for (const auto& [name, library] : table) {
    if (library.folder != folder) continue;
    if (library.files.count(stem)) return name;
    // Only remembered, not returned: the map is walked in name order, and a later row may name
    // this very file and must win over the row of the whole folder.
    if (library.files.empty()) whole = name;
  }
  return whole;
}

// Compares in both directions, so neither a missing row nor a stale one passes. Links are compared
// as direct sets; a link that is merely reachable through another library counts as a difference.
TEST(Dependencies, TheTableNamesEveryTargetWithTheLinksOfItsCMakeFile) {
  const Table table = ReadTable();
  const auto build = ReadBuildLinks();
  // With either side empty the loops below would have little or nothing to compare, hence the stop
  // here.
  ASSERT_FALSE(table.empty()) << "no library rows in docs/dependencies.md";
  ASSERT_FALSE(build.empty()) << "no targets in " << VXFPS_LINKS_FILE;
  for (const auto& [target, links] : build) {
    const auto row = table.find(target);
    if (row == table.end()) {
      ADD_FAILURE() << target << " is built but not in docs/dependencies.md";
      continue;
    }
    EXPECT_EQ(row->second.links, links) << "the links of " << target << " in docs/dependencies.md and in CMake differ";
  }
  for (const auto& [name, library] : table)
    EXPECT_TRUE(build.count(name)) << name << " is in docs/dependencies.md but not built";
}

TEST(Dependencies, LinksHaveNoCycle) {
  const Table table = ReadTable();
  for (const auto& [name, library] : table)
    EXPECT_FALSE(Reachable(table, name).count(name)) << name << " reaches itself through its links";
}

// Uses the reachable set, so the engine is found even when it comes in through a library in
// between.
TEST(Dependencies, TheServersLinkNoEngine) {
  const Table table = ReadTable();
  for (const char* server : {"vxfps-room", "vxfps-backend", "vx_room_core", "vx_platform_net_wire", "vx_account_protocol"})
    EXPECT_FALSE(Reachable(table, server).count("vx_platform_engine")) << server << " links the engine";
}

TEST(Dependencies, EveryIncludeInSourceIsOfALinkedLibrary) {
  const Table table = ReadTable();
  // Matches quoted includes alone, with blanks allowed around the hash; angle-bracket includes are
  // left out. The backslash before the last quote matters: a bare bracket and quote there would
  // end the raw string early.
  static const std::regex include(R"(^\s*#\s*include\s+"([^"]+)\")");
  // Faults are gathered and reported after the walk, so one run shows the whole list.
  std::vector<std::string> faults;
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kSource / "src")) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    ++files;
    const fs::path relative = fs::relative(entry.path(), kSource / "src");
    const std::string owner = Owner(table, relative);
    if (owner.empty()) {
      faults.push_back(relative.generic_string() + " belongs to no library of the table");
      continue;
    }
    // The owner is normally absent from its own reachable set, which is why the check below
    // compares with it separately.
    const auto allowed = Reachable(table, owner);
    std::ifstream source(entry.path());
    int number = 0;
    for (std::string line; std::getline(source, line);) {
      ++number;
      std::smatch match;
      if (!std::regex_search(line, match, include)) continue;
      const fs::path target = match[1].str();
      if (!fs::exists(kSource / "src" / target)) continue;  // a header beside the file or a third-party one
      const std::string used = Owner(table, target);
      if (used == owner || allowed.count(used)) continue;
      faults.push_back(relative.generic_string() + ":" + std::to_string(number) + " (" + owner + ") includes " +
                       target.generic_string() + " of " + (used.empty() ? "no library" : used) + ", which it does not link");
    }
  }
  // Guards against a walk that finds almost nothing and so passes without having checked anything.
  EXPECT_GT(files, 100);
  for (const auto& fault : faults) ADD_FAILURE() << fault;
}

}  // namespace
