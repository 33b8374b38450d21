// Test-side writer of UI library files ("xul.xbl"), independent of the reader: a file is
// described as a tree of plain records with the file's fields, serialised field by field in file
// order. Records can be placed at any offset (after the tables, before them, in reverse order, with
// gaps, or at a forced offset), and tests cut or overwrite the bytes afterwards.
#ifndef QVUI_TESTS_SUPPORT_XUL_WRITER_H
#define QVUI_TESTS_SUPPORT_XUL_WRITER_H

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

namespace qvtest {
namespace xul {

using Bytes = std::vector<uint8_t>;

// Codings.
void PutVar(Bytes &b, uint32_t v);               // shortest VLUIMSBF8 (five bytes above 2^28 - 1)
void PutDWord(Bytes &b, uint32_t v);             // four bytes, big-endian
void PutString(Bytes &b, const std::string &s);  // count s.size() + 1, the bytes, a NUL
void PutBytes(Bytes &b, const std::string &s);   // count s.size(), the bytes only

struct Item {
  uint32_t type = 1;  // 1 colour (p[0]), 2 image (p[0..2]), 4 text (p[0..6], face); else nothing
  uint32_t id = 0;
  std::array<uint32_t, 7> p{};
  std::string face;
};

struct Content {
  uint32_t textureId = 0, word4 = 0, background = 0, width = 0, height = 0;
  std::vector<Item> items;
};

struct Property {
  uint32_t id = 0, type = 1, value = 0;  // value for types 1 and 3
  std::string text;                      // type 2
};

struct Group {
  uint32_t track = 0;
  std::vector<std::array<uint32_t, 3>> items;
};

struct Animation {
  uint32_t resourceId = 0, animationId = 0, mode = 0, preset = 0;
  // Written only when preset is nonzero.
  uint32_t presetClass = 0, frameCount = 0, frameRate = 0;
  std::string valueA = "0";
  uint32_t referenceObject = 0;
  std::array<uint32_t, 5> presetWords{};
  std::string angle = "0";
  std::vector<std::array<uint32_t, 6>> rules;
  std::vector<std::array<uint32_t, 3>> events;
  std::vector<Group> groups;
  std::vector<std::array<uint32_t, 2>> curve;
};

struct Element {
  uint32_t objectIndex = 0, elementId = 0, classId = 0, flags = 0, word16 = 0, visible = 1, x = 0,
           y = 0, width = 0, height = 0, word52 = 0, word56 = 0, drawOrder = 0, wrapType = 0;
  std::vector<Content> contents;
  std::vector<Animation> animations;
  std::vector<Property> properties;
};

struct TextRec {
  std::array<uint32_t, 3> w{};
  std::string text;
};

struct Compound {
  uint32_t id = 0, unused1 = 0, mode = 0, unused3 = 0, duration = 0;
  std::vector<std::array<uint32_t, 3>> steps;
};

struct Layout;

struct Cell {
  std::array<uint32_t, 7> w{};
  uint32_t hasSub = 0;      // nonzero: sub[0] follows
  std::vector<Layout> sub;  // the nested layout
};

struct Layout {
  std::array<uint32_t, 12> w{};   // words 0 to 11; w[2] is the type (3: grid), w[3] the direction
  uint32_t gridA = 0, gridB = 0;  // written only for type 3
  std::vector<Cell> cells;
};

struct Widget {
  uint32_t resourceId = 0, id = 0, classId = 0;
  std::string tag = "WIDGET";
  uint32_t word268 = 0, visible = 1, enable = 1, x = 0, y = 0, width = 0, height = 0, isWidget = 1,
           frameFlag = 0, defaultFrameType = 0, instanceKind = 0, deferred = 0, load = 1,
           drawOrder = 0;
  std::vector<Element> elements;
  std::vector<Animation> animations;
  std::vector<TextRec> texts;
  std::vector<Property> properties;
  std::vector<std::array<uint32_t, 2>> objectIds;
  std::vector<std::array<uint32_t, 10>> touches;
  std::vector<Compound> compounds;

  // Panel part, written when `panel` is set.
  bool panel = false;
  std::array<uint32_t, 4> panelWords{};  // words 388, 392, 396, 400
  uint32_t hasLayout = 0;                // nonzero: `layout` follows
  Layout layout;
  std::vector<Widget> children;
  // The kind word written before this record when it is a child: -1 derives it (0 for a panel).
  int64_t kind = -1;
};

// A widget record (is-widget 1, no panel part) and a panel record (is-widget 0, panel part).
Widget MakeWidget(uint32_t id, const std::string &tag = "WIDGET");
Widget MakePanel(uint32_t id, const std::string &tag = "PANEL");

struct Param {
  uint32_t copyIndex = 0;  // arrays only
  uint32_t offset = 0, value = 0;
  std::vector<uint32_t> path;
};

struct Template {
  uint32_t word = 0;
  std::vector<uint32_t> source;
  std::vector<Param> params;
};

struct Array {
  uint32_t word = 0, copies = 0;
  std::vector<uint32_t> source;
  std::vector<Param> params;  // with copy indices
};

// Record serialisers (a panel record carries its children depth first).
Bytes WidgetBytes(const Widget &w);
Bytes TemplateBytes(const Template &t);
Bytes ArrayBytes(const Array &a);
Bytes DisplayBytes(const std::vector<std::array<uint32_t, 14>> &surfaces);
Bytes ResourceBytes(const std::array<std::string, 4> &names);

struct Entry {
  uint32_t id = 0;
  Bytes record;
  int64_t offset = -1;  // >= 0: the table names this offset and the record is not written
};

struct Section {
  uint32_t id = 0;
  std::vector<Entry> entries;
  int64_t offset = -1;  // >= 0: the top table names this offset and the table is not written
};

struct File {
  uint32_t version = 1;
  std::vector<Section> sections;
  bool recordsFirst = false;  // records right after the top table, section tables after them
  bool reverse = false;       // records in reverse entry order
  uint32_t gap = 0;           // filler bytes (0xEE) before every record
};

// The file's bytes: version, top table, section tables and records, laid out as `File` says.
Bytes Build(const File &f);

// A file with the five sections in their positions (IDs 1 to 5): panels by their IDs, resource
// names, display, templates and arrays by the given IDs.
struct Library {
  std::vector<Widget> panels;
  std::array<std::string, 4> resources{"", "res.dat", "model.bin", "en"};
  std::vector<std::array<uint32_t, 14>> surfaces;
  std::vector<std::pair<uint32_t, Template>> templates;
  std::vector<std::pair<uint32_t, Array>> arrays;
};
File LibraryFile(const Library &lib);

}  // namespace xul
}  // namespace qvtest

#endif
