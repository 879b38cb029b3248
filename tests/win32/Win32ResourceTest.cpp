// The resources compiled into Sentor.exe: the dialog as the template table states it, icon 128
// and the manifest.
#include <cstring>

#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "ui/DialogTemplate.h"

namespace sentor {
namespace {

// Reads a compiled DLGTEMPLATEEX field by field.
class TemplateReader {
 public:
  // Members are set in the order of their declaration, so at_ has to stay first: end_ and begin_
  // are computed from it.
  TemplateReader(const void* data, std::size_t size)
      : at_(static_cast<const std::uint8_t*>(data)), end_(at_ + size), begin_(at_) {}
  // memcpy is used because fields behind a string may lie at odd addresses. A read past the end
  // gives 0 but still moves on, so ok() stays false from then on.
  template <typename T>
  T Read() {
    T value{};
    if (at_ + sizeof(T) <= end_) std::memcpy(&value, at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }
  // A name or an ordinal (sz_Or_Ord); an ordinal comes back as "#<number>".
  std::string NameOrOrdinal() {
    // The first word decides: 0xFFFF announces an ordinal, so FFFF 0080 becomes "#128"; 0 is an
    // empty name; anything else is already the first character. Past the end Read gives 0, which
    // ends the loop.
    const auto first = Read<std::uint16_t>();
    if (first == 0xFFFF) return "#" + std::to_string(Read<std::uint16_t>());
    std::wstring text;
    for (auto c = first; c != 0; c = Read<std::uint16_t>()) text += static_cast<wchar_t>(c);
    return wintest::Utf8(text);
  }
  // Alignment counts from the start of the resource, not from the memory address: offset 70 moves
  // to 72, and 72 stays.
  void AlignToDword() {
    while ((at_ - begin_) % 4 != 0) ++at_;
  }
  bool ok() const { return at_ <= end_; }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
  const std::uint8_t* begin_;
};

// The predefined classes a resource compiler stores as ordinals.
std::string ClassName(const std::string& stored) {
  // Both the compiled and the expected class pass through here, so "#128" and "Button" meet as
  // "BUTTON". An ordinal not listed stays a number and matches no name.
  if (stored == "#128") return "BUTTON";
  if (stored == "#129") return "EDIT";
  if (stored == "#130") return "STATIC";
  if (stored == "#133") return "COMBOBOX";
  std::string upper = stored;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

class Win32ResourceTest : public ::testing::Test {
 protected:
  // Loaded as data, the program's code does not run. A failed load leaves module null, and
  // FindResourceW would then search the test program itself, so each test asserts on module first.
  Win32ResourceTest()
      : module(::LoadLibraryExW((wintest::TestDir() + L"\\Sentor.exe").c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~Win32ResourceTest() override {
    if (module != nullptr) ::FreeLibrary(module);
  }
  // The view points into the loaded module without a copy and is valid only until the destructor
  // frees it. A missing resource gives an empty view.
  std::string_view Resource(LPCWSTR type, int id) {
    const HRSRC info = ::FindResourceW(module, MAKEINTRESOURCEW(id), type);
    if (info == nullptr) return {};
    const HGLOBAL loaded = ::LoadResource(module, info);
    return {static_cast<const char*>(::LockResource(loaded)), ::SizeofResource(module, info)};
  }
  HMODULE module;
};

TEST_F(Win32ResourceTest, DialogMatchesTheTemplateControlByControl) {
  ASSERT_NE(module, nullptr);
  const std::string_view bytes = Resource(MAKEINTRESOURCEW(5) /* RT_DIALOG */, IDD_SENTOR_DIALOG);
  ASSERT_FALSE(bytes.empty());
  const DialogTemplate& t = SentorDialogTemplate();
  TemplateReader r(bytes.data(), bytes.size());

  EXPECT_EQ(r.Read<std::uint16_t>(), 1);       // dlgVer
  EXPECT_EQ(r.Read<std::uint16_t>(), 0xFFFF);  // signature of the extended form
  // Fields without an expectation must still be read, since each read moves the position to the
  // next field.
  r.Read<std::uint32_t>();                     // helpID
  EXPECT_EQ(r.Read<std::uint32_t>(), t.exStyle);
  EXPECT_EQ(r.Read<std::uint32_t>(), t.style);
  const auto count = r.Read<std::uint16_t>();
  // The loop below walks the table's controls, so a different count would make it read beyond the
  // items or stop early.
  ASSERT_EQ(count, t.controls.size());
  EXPECT_EQ(r.Read<std::int16_t>(), 0);
  EXPECT_EQ(r.Read<std::int16_t>(), 0);
  EXPECT_EQ(r.Read<std::int16_t>(), t.cx);
  EXPECT_EQ(r.Read<std::int16_t>(), t.cy);
  EXPECT_EQ(r.NameOrOrdinal(), "");  // no menu
  EXPECT_EQ(r.NameOrOrdinal(), "");  // the dialog class
  EXPECT_EQ(r.NameOrOrdinal(), t.title);
  // The font fields are present only when the dialog style sets a font; without it the controls
  // would start here.
  EXPECT_EQ(r.Read<std::uint16_t>(), t.fontPointSize);
  r.Read<std::uint16_t>();  // weight
  r.Read<std::uint8_t>();   // italic
  r.Read<std::uint8_t>();   // charset
  EXPECT_EQ(r.NameOrOrdinal(), t.fontName);

  for (const DialogControl& c : t.controls) {
    SCOPED_TRACE(std::to_string(c.id) + " " + (c.caption ? c.caption : ""));
    r.AlignToDword();
    r.Read<std::uint32_t>();  // helpID
    EXPECT_EQ(r.Read<std::uint32_t>(), c.exStyle);
    EXPECT_EQ(r.Read<std::uint32_t>(), c.style);
    EXPECT_EQ(r.Read<std::int16_t>(), c.x);
    EXPECT_EQ(r.Read<std::int16_t>(), c.y);
    EXPECT_EQ(r.Read<std::int16_t>(), c.cx);
    EXPECT_EQ(r.Read<std::int16_t>(), c.cy);
    // The extended form stores a 32-bit id. A control with id -1 is stored as FFFFFFFF, and the
    // signed cast turns it back.
    EXPECT_EQ(static_cast<std::int32_t>(r.Read<std::uint32_t>()), c.id);
    EXPECT_EQ(ClassName(r.NameOrOrdinal()), ClassName(c.className));
    EXPECT_EQ(r.NameOrOrdinal(), c.caption ? c.caption : "");
    // This is the size of the creation data. Anything but 0 would put more bytes before the next
    // control, which the loop does not skip.
    const auto extra = r.Read<std::uint16_t>();
    EXPECT_EQ(extra, 0);
  }
  // Zeros read past the end could equal expected zeros, so only this check proves that the data
  // was long enough.
  EXPECT_TRUE(r.ok());
}

TEST_F(Win32ResourceTest, IconIsOne48PixelImageWith32Bits) {
  ASSERT_NE(module, nullptr);
  // The group resource is a directory, not the pixels: a 6-byte header, then one packed entry per
  // image, so no alignment is needed.
  const std::string_view group = Resource(MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, IDR_MAINFRAME);
  TemplateReader r(group.data(), group.size());
  r.Read<std::uint16_t>();                // reserved
  EXPECT_EQ(r.Read<std::uint16_t>(), 1);  // icons
  EXPECT_EQ(r.Read<std::uint16_t>(), 1);  // images
  EXPECT_EQ(r.Read<std::uint8_t>(), 48);
  EXPECT_EQ(r.Read<std::uint8_t>(), 48);
  r.Read<std::uint8_t>();  // colours
  r.Read<std::uint8_t>();  // reserved
  r.Read<std::uint16_t>();  // planes
  EXPECT_EQ(r.Read<std::uint16_t>(), 32);
  EXPECT_TRUE(r.ok());
}

TEST_F(Win32ResourceTest, ManifestAsksForTheHighestAvailableRightsWithoutUiAccess) {
  ASSERT_NE(module, nullptr);
  const std::string_view manifest = Resource(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, 1);
  // The manifest is searched as plain text, so the spelling and the double quotes have to match
  // exactly.
  EXPECT_NE(manifest.find("level=\"highestAvailable\""), std::string_view::npos);
  EXPECT_NE(manifest.find("uiAccess=\"false\""), std::string_view::npos);
}

}  // namespace
}  // namespace sentor
