// The operation tables of docs/room-protocol.md are the protocol's declarations: every
// operation with its code, direction and arguments, in both, and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/net/protocol.h"

using namespace net;

namespace {

// Builds the exact text expected in a row's argument cell, "name: kind" pairs joined by ", ". An
// operation without arguments gives an empty string, which equals what Cells returns for a blank
// cell.
std::string Arguments(const OperationDeclaration& declared) {
  std::string text;
  for (size_t i = 0; i < declared.count; ++i) {
    if (i) text += ", ";
    text += std::string(declared.args[i].name) + ": " + ArgKindName(declared.args[i].kind);
  }
  return text;
}

// Used in failure messages, so that the right row can be copied into the document.
std::string Row(const OperationDeclaration& declared) {
  return "| " + std::to_string(static_cast<int>(declared.op)) + " | " + declared.name + " | " + Arguments(declared) + " |";
}

// Needs a line that starts with '|', since the first character is dropped unseen. "| 3 | Foo | a:
// b |" gives "3", "Foo" and "a: b"; the closing '|' adds no cell.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line.substr(1));
  std::string cell;
  while (std::getline(in, cell, '|')) {
    const size_t first = cell.find_first_not_of(' '), last = cell.find_last_not_of(' ');
    cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  return cells;
}

struct DocRow {
  Direction direction;
  std::string name, arguments;
};

// The rows of the two operation tables, by code.
std::map<int, DocRow> ReadDoc() {
  std::ifstream doc(std::filesystem::path(VXFPS_SOURCE_DIR) / "docs/room-protocol.md");
  EXPECT_TRUE(doc) << "docs/room-protocol.md not found";
  std::map<int, DocRow> rows;
  std::string line;
  bool inOperations = false;
  Direction direction = Direction::ToServer;
  while (std::getline(doc, line)) {
    // Each second-level heading switches the section on or off; deeper ones such as "### " don't
    // match and leave it as it is.
    if (line.rfind("## ", 0) == 0) inOperations = line == "## Operations";
    if (!inOperations) continue;
    if (line.rfind("Client to server", 0) == 0) direction = Direction::ToServer;
    if (line.rfind("Server to client", 0) == 0) direction = Direction::ToClient;
    if (line.empty() || line[0] != '|') continue;
    const std::vector<std::string> cells = Cells(line);
    // Skips the header and the dashed line under it, whose first cells don't begin with a digit.
    // The cast is needed because isdigit is undefined for negative char values.
    if (cells.size() < 3 || cells[0].empty() || !std::isdigit(static_cast<unsigned char>(cells[0][0]))) continue;
    const int code = std::stoi(cells[0]);
    // Reports the duplicate and carries on; the later row then replaces the earlier one.
    EXPECT_FALSE(rows.count(code)) << "code " << code << " twice in docs/room-protocol.md";
    rows[code] = {direction, cells[1], cells[2]};
  }
  return rows;
}

TEST(ProtocolDoc, OperationTablesMatchTheDeclarations) {
  std::map<int, DocRow> rows = ReadDoc();
  ASSERT_FALSE(rows.empty()) << "no operation rows under '## Operations' in docs/room-protocol.md";
  for (const OperationDeclaration& declared : Operations()) {
    const int code = static_cast<int>(declared.op);
    auto row = rows.find(code);
    if (row == rows.end()) {
      // Adds a failure instead of stopping, so one run lists all the differences.
      ADD_FAILURE() << declared.name << " is missing from docs/room-protocol.md; its row: " << Row(declared) << " (meaning) |";
      continue;
    }
    EXPECT_EQ(row->second.name, declared.name) << "code " << code;
    EXPECT_EQ(row->second.direction, declared.direction) << declared.name << " is in the table of the other direction";
    EXPECT_EQ(row->second.arguments, Arguments(declared)) << declared.name << "'s arguments; its row: " << Row(declared);
    // Matched rows are taken out, so whatever is left after the loop has no declaration.
    rows.erase(row);
  }
  for (const auto& [code, row] : rows) ADD_FAILURE() << "docs/room-protocol.md lists " << row.name << " (" << code << "), which is not declared";
}

// Rest stands only last: the decoder's schema counts the fixed arguments before it.
TEST(ProtocolDoc, RestArgumentsComeLast) {
  for (const OperationDeclaration& declared : Operations()) {
    // Written as i + 1 < count because count - 1 would wrap around for an operation without
    // arguments.
    for (size_t i = 0; i + 1 < declared.count; ++i) EXPECT_NE(declared.args[i].kind, ArgKind::Rest) << declared.name;
  }
}

}  // namespace
