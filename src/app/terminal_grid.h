// A screen of character cells for the terminal's match view: a glyph and a colour each. The
// view draws into it without knowing the terminal; the terminal shows what changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class CellColour : std::uint8_t {
  Plain,
  Wall,
  Cover,
  Self,
  Delta,
  Recon,
  Neutral,  // players and bots of no team (free-for-all)
  Tracer,
  Grenade,
  Kit,
  Vehicle,
  Hud,
  Feed,
  Count
};

struct Cell {
  char glyph = ' ';
  CellColour colour = CellColour::Plain;
  bool operator==(const Cell&) const = default;
};

class TerminalGrid {
 public:
  TerminalGrid(int width = 80, int height = 24) { Resize(width, height); }
  void Resize(int width, int height) {
    width_ = width < 1 ? 1 : width;
    height_ = height < 1 ? 1 : height;
    cells_.assign(static_cast<std::size_t>(width_) * height_, Cell{});
  }
  void Clear() { cells_.assign(cells_.size(), Cell{}); }
  int width() const { return width_; }
  int height() const { return height_; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  void Put(int x, int y, char glyph, CellColour colour) {
    if (Inside(x, y)) cells_[static_cast<std::size_t>(y) * width_ + x] = {glyph, colour};
  }
  // Text from (x, y), cut at the right edge.
  void Text(int x, int y, const std::string& text, CellColour colour) {
    for (std::size_t i = 0; i < text.size(); ++i) Put(x + static_cast<int>(i), y, text[i], colour);
  }
  const Cell& At(int x, int y) const { return cells_[static_cast<std::size_t>(y) * width_ + x]; }
  // Row `y` as plain text (tests and the README's screenshot).
  std::string Row(int y) const {
    std::string row;
    for (int x = 0; x < width_; ++x) row += At(x, y).glyph;
    return row;
  }

 private:
  int width_ = 0, height_ = 0;
  std::vector<Cell> cells_;
};
