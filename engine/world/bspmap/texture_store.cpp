// The map world's texture and lightmap store.
#include "engine/world/bspmap/texture_store.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/world/bspmap/text_lines.h"
#include "engine/world/zip/zip_archive.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"

namespace engine::world::bspmap {
namespace {

// Turns image files and raw pixels into device textures and keeps them in one shared store, whose
// list positions are the indices handed to callers. A request first looks through the stored
// names, then reads bytes from an archive or a file, decodes them, fills the mip levels and
// appends the result. Names that cannot be found are remembered, so a repeated request can end
// without another search. SetTextureDevice has to come before any creation, and
// ReleaseTextureStore makes every index given out earlier void.
platform::Device* g_device = nullptr;

// The cast to unsigned char matters: tolower is undefined for a negative char, which a letter
// outside ASCII can be.
std::string LowerTextureName(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}
// The size test comes first so that s.size() - n cannot wrap round for a name shorter than the
// ending. Case is ignored, so "WALL.TGA" ends with ".tga".
bool EndsWith(const std::string& s, const char* end) {
  size_t n = std::strlen(end);
  return s.size() >= n && SameText(s.substr(s.size() - n), end);
}
// Cuts the last four characters without looking at them, which fits a dot and three letters:
// "a/wall.tga" becomes "a/wall.jpg". A shorter name is kept whole and the extension appended.
std::string SwapExtension(const std::string& s, const char* ext) {
  return s.size() >= 4 ? s.substr(0, s.size() - 4) + ext : s + ext;
}

// The stored texture that the name or one of its extension variants names;
// -1 with `missing` set when it was looked for before and found nowhere;
// -1 when it is new.
int32_t Lookup(const std::string& name, bool& missing) {
  missing = false;
  // Archive textures are stored under the member's file name, extension included, so a request for
  // "wall" has to match "wall.tga" or "wall.jpg" as well. A ".tga" name also accepts its ".jpg"
  // twin, and the reverse.
  std::vector<std::string> variants = {name};
  if (EndsWith(name, ".tga")) variants.push_back(SwapExtension(name, ".jpg"));
  else if (EndsWith(name, ".jpg")) variants.push_back(SwapExtension(name, ".tga"));
  else variants.insert(variants.end(), {name + ".tga", name + ".jpg"});
  const auto& textures = Store().textures;
  for (size_t i = 0; i < textures.size(); ++i)
    for (const auto& v : variants)
      if (SameText(textures[i].name, v)) return static_cast<int32_t>(i);
  const std::string withTga = name + ".tga", withJpg = SwapExtension(name, ".jpg");
  for (const auto& m : Store().missing)
    if (SameText(m, name) || SameText(m, withTga) || SameText(m, withJpg)) {
      missing = true;
      return -1;
    }
  return -1;
}

// Compares the whole name without trying other extensions, ignoring case. The result is an index,
// -2 when the name is on the missing list and that list was asked for, or -1 when nothing is
// known; callers must turn -2 into -1 before passing it on.
int32_t ExactLookup(const std::string& name, bool checkMissing) {
  const auto& textures = Store().textures;
  for (size_t i = 0; i < textures.size(); ++i)
    if (SameText(textures[i].name, name)) return static_cast<int32_t>(i);
  if (checkMissing)
    for (const auto& m : Store().missing)
      if (SameText(m, name)) return -2;
  return -1;
}

void AddMissing(const std::string& name) {
  for (const auto& m : Store().missing)
    if (SameText(m, name)) return;
  Store().missing.push_back(name);
}

// Fills a level of an A8R8G8B8 texture from ARGB pixels.
bool FillLevel(platform::Texture& texture, uint32_t level, const std::vector<uint32_t>& pixels, uint32_t width,
               uint32_t height) {
  // Rows are copied one at a time because the locked pitch, the bytes from one row to the next,
  // may be larger than width * 4.
  platform::LockedRect locked;
  if (texture.LockRect(level, locked, nullptr, 0) != platform::Result::Ok || !locked.bits) return false;
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                &pixels[static_cast<size_t>(y) * width], width * 4u);
  texture.UnlockRect(level);
  return true;
}

// Halves a picture (2 x 2 averages, edges repeated).
std::vector<uint32_t> Halve(const std::vector<uint32_t>& in, uint32_t w, uint32_t h, uint32_t& ow, uint32_t& oh) {
  // Each side is halved rounding down but never below 1, so 5 x 1 becomes 2 x 1, then 1 x 1. This
  // keeps the sizes in step with the device's own mip chain.
  ow = std::max(1u, w / 2), oh = std::max(1u, h / 2);
  std::vector<uint32_t> out(static_cast<size_t>(ow) * oh);
  for (uint32_t y = 0; y < oh; ++y)
    for (uint32_t x = 0; x < ow; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (uint32_t dy = 0; dy < 2; ++dy)
        for (uint32_t dx = 0; dx < 2; ++dx) {
          // The clamp to the last row and column matters for a side of 1, where y * 2 + 1 or x * 2
          // + 1 would read outside the picture.
          uint32_t p = in[static_cast<size_t>(std::min(h - 1, y * 2 + dy)) * w + std::min(w - 1, x * 2 + dx)];
          for (int c = 0; c < 4; ++c) sum[c] += (p >> (c * 8)) & 0xFF;
        }
      uint32_t v = 0;
      // Adding 2 before dividing by 4 rounds to the nearest value: channel values 0, 0, 1, 1 sum
      // to 2 and give 1. Four times 255 gives 1022 / 4 = 255, so a channel cannot spill into its
      // neighbour.
      for (int c = 0; c < 4; ++c) v |= ((sum[c] + 2) / 4) << (c * 8);
      out[static_cast<size_t>(y) * ow + x] = v;
    }
  return out;
}

// A texture of an image file's bytes with `levels` mip levels (0: the full chain).
std::unique_ptr<platform::Texture> TextureFromFile(const uint8_t* data, size_t length, uint32_t levels,
                                                   uint32_t colourKey, int32_t& width, int32_t& height) {
  if (!g_device || !data || !length) return nullptr;
  auto picture = platform::image::Decode(data, length);
  if (!picture || picture->width == 0 || picture->height == 0) return nullptr;
  // Alpha is left out of the comparison by forcing it to 255 on both sides, so the key 0xFFFF00FF
  // also matches the pixel 0x80FF00FF. A key of 0 means none; opaque black has to be given as
  // 0xFF000000. Keying precedes the mip levels, so the smaller levels average the transparent
  // pixels in.
  if (colourKey) {
    // Pixels of the key's colour become transparent black.
    for (uint32_t& p : picture->pixels)
      if ((p | 0xFF000000u) == (colourKey | 0xFF000000u)) p = 0;
  }
  auto texture = g_device->CreateTexture(picture->width, picture->height, levels, 0, platform::Format::A8R8G8B8,
                                         platform::Pool::Managed);
  if (!texture) return nullptr;
  std::vector<uint32_t> pixels = picture->pixels;
  uint32_t w = picture->width, h = picture->height;
  // The count comes from the texture, not from `levels`, because 0 asks for a full chain whose
  // length the device works out. Each level is made from the one before it, and nothing is halved
  // after the last.
  for (uint32_t level = 0; level < texture->LevelCount(); ++level) {
    if (!FillLevel(*texture, level, pixels, w, h)) return nullptr;
    uint32_t nw, nh;
    if (level + 1 < texture->LevelCount()) pixels = Halve(pixels, w, h, nw, nh), w = nw, h = nh;
  }
  // The sizes are written only on success, and they are those of the decoded picture.
  width = static_cast<int32_t>(picture->width);
  height = static_cast<int32_t>(picture->height);
  return texture;
}

}  // namespace

// Built on the first call and shared by all users. Loads only append, so indices stay good until
// the release, but a reference to an element may not survive the next load, since the vector can
// move its elements.
TextureStore& Store() {
  static TextureStore store;
  return store;
}

// The pointer is kept, not owned, and textures already stored are not moved to the new device.
void SetTextureDevice(platform::Device* device) { g_device = device; }
platform::Device* TextureDevice() { return g_device; }

int32_t LoadMapTexture(const std::string& name) {
  if (name.empty()) return -1;
  bool missing = false;
  int32_t found = Lookup(name, missing);
  if (found >= 0 || missing) return found;

  // Only a dot after the last separator counts as an extension. For "maps.v1/wall" the search
  // starts at the slash and finds none, so "maps.v1/wall.tga" is tried first and
  // "maps.v1/wall.jpg" second.
  size_t cut = name.find_last_of("/\\");
  bool hasDot = name.find('.', cut == std::string::npos ? 0 : cut) != std::string::npos;
  const std::string first = hasDot ? name : name + ".tga";
  const std::string second = SwapExtension(first, ".jpg");
  std::vector<uint8_t> bytes;
  std::string member, archive;
  // Both candidates are tried in one archive before the next is opened, so a ".jpg" in an earlier
  // visited archive wins over a ".tga" in a later one.
  for (const auto& known : zip::KnownArchivesLastFirst()) {
    for (const std::string* candidate : {&first, &second}) {
      if (zip::ExtractArchiveMember(known.path, *candidate, bytes)) {
        member = *candidate;
        archive = known.path;
        break;
      }
    }
    if (!member.empty()) break;
  }
  if (member.empty()) {
    AddMissing(name);
    return -1;
  }
  zip::AddUsedArchive(member, archive);
  StoredTexture stored;
  stored.texture = TextureFromFile(bytes.data(), bytes.size(), 0, 0, stored.width, stored.height);
  if (!stored.texture) {
    platform::ReportDataError(archive, 0, member, "the texture cannot be made from the member");
    return -1;
  }
  // The member's name is stored, not the requested one; Lookup's variants bridge the difference.
  stored.name = member;
  Store().textures.push_back(std::move(stored));
  return static_cast<int32_t>(Store().textures.size() - 1);
}

std::unique_ptr<platform::Texture> CreateTextureFromPixels(const uint8_t* pixels, int32_t width, int32_t height,
                                                           int32_t bits) {
  using platform::Format;
  // The upper bound of 16,384 a side keeps the largest image at 2^30 bytes with four bytes a
  // texel.
  if (!g_device || !pixels || width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  Format format;
  uint32_t texel;
  switch (bits) {
    case 8: format = Format::L8, texel = 1; break;
    case 16: format = Format::R5G6B5, texel = 2; break;
    case 24: format = Format::X8R8G8B8, texel = 4; break;  // the device has no 24-bit format
    case 32: format = Format::A8R8G8B8, texel = 4; break;
    default: return nullptr;
  }
  auto texture = g_device->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 0, format,
                                         platform::Pool::Managed);
  if (!texture) return nullptr;
  platform::LockedRect locked;
  if (texture->LockRect(0, locked, nullptr, 0) != platform::Result::Ok || !locked.bits) return nullptr;
  const size_t source = static_cast<size_t>(bits) / 8;
  // The source rows are tightly packed at width * bits / 8 bytes, while the texture's rows are
  // `pitch` apart. At 24 bits each three-byte texel is widened to four, so bytes 1, 2, 3 are
  // written as 1, 2, 3, 255.
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
    const uint8_t* from = pixels + static_cast<size_t>(y) * width * source;
    if (bits == 24) {
      for (int32_t x = 0; x < width; ++x) {
        std::memcpy(row + x * 4, from + x * 3, 3);
        row[x * 4 + 3] = 0xFF;
      }
    } else {
      std::memcpy(row, from, static_cast<size_t>(width) * texel);
    }
  }
  texture->UnlockRect(0);
  return texture;
}

int32_t CreateLightmapTexture(const uint8_t* pixels, int32_t width, int32_t height, int32_t bits) {
  // Size and depth are checked here as well because the copy below reads width * height * bits / 8
  // bytes from `pixels` before CreateTextureFromPixels gets to test anything. The caller must
  // supply that many.
  if (!pixels || width <= 0 || height <= 0 || width > 16384 || height > 16384) return -1;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return -1;
  const size_t bytes = static_cast<size_t>(width) * height * (bits / 8);
  std::vector<uint8_t> copy(pixels, pixels + bytes);
  // Into the texture's byte order: RGB becomes BGR, four bytes are reversed.
  if (bits == 24)
    for (size_t i = 0; i + 2 < bytes; i += 3) std::swap(copy[i], copy[i + 2]);
  if (bits == 32)
    for (size_t i = 0; i + 3 < bytes; i += 4) std::reverse(copy.begin() + i, copy.begin() + i + 4);
  LightmapTexture lightmap;
  lightmap.texture = CreateTextureFromPixels(copy.data(), width, height, bits);
  if (!lightmap.texture) return -1;
  // Taken before the append, so the number in the name equals the index. Lightmaps loaded from
  // files count too.
  const int32_t index = static_cast<int32_t>(Store().lightmaps.size());
  lightmap.name = "$Q1/2lightmap" + std::to_string(index);
  lightmap.width = width;
  lightmap.height = height;
  Store().lightmaps.push_back(std::move(lightmap));
  return index;
}

std::string TextureName(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(Store().textures.size()) ? Store().textures[index].name : "";
}
std::string LightmapName(int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(Store().lightmaps.size()) ? Store().lightmaps[index].name : "";
}

// Clearing the missing list lets names be searched for again, and clearing the colour keys makes
// the next lookup read the table anew. The device stays set.
void ReleaseTextureStore() {
  TextureStore& s = Store();
  s.textures.clear();
  s.lightmaps.clear();
  s.missing.clear();
  s.colourKeys.clear();
  s.colourKeysRead = false;
  s.folderFiles.clear();
}

// A stored texture of the same name is returned as it is, whatever the new data or colour key.
// With `skipMissing` set, a name on the missing list is tried all the same. The two levels
// requested are the picture and its half size.
int32_t CreateTextureFromMemory(const uint8_t* data, size_t length, const std::string& name, uint32_t colourKey,
                                bool skipMissing) {
  int32_t found = ExactLookup(name, !skipMissing);
  if (found >= 0) return found;
  if (found == -2) return -1;
  StoredTexture stored;
  stored.texture = TextureFromFile(data, length, 2, colourKey, stored.width, stored.height);
  if (!stored.texture) return -1;
  stored.name = name;
  stored.colourKey = colourKey;
  Store().textures.push_back(std::move(stored));
  return static_cast<int32_t>(Store().textures.size() - 1);
}

int32_t LoadFolderTexture(const std::string& name, bool skipMissing) {
  if (name.empty()) return -1;
  int32_t found = ExactLookup(name, !skipMissing);
  if (found >= 0) return found;
  if (found == -2) return -1;
  for (const auto& file : Store().folderFiles) {
    if (!SameText(file.name, name)) continue;
    // The folder "Textures" of the game's folders; nothing outside them.
    if (!platform::fs::IsSafeRelativePath(file.path) || !platform::fs::IsSafeRelativePath(name)) {
      platform::ReportDataError(file.path, 0, name, "a texture path outside the game's folders is refused");
      break;
    }
    std::vector<uint8_t> bytes;
    if (!zip::ReadWholeFile("Textures/" + file.path, bytes)) break;
    zip::AddUsedArchive(name, "Textures/" + file.path);
    int32_t index = CreateTextureFromMemory(bytes.data(), bytes.size(), name, LookUpColourKey(name), skipMissing);
    if (index >= 0) return index;
    break;
  }
  // Every break above leads here, so a folder file that is refused, unreadable or undecodable
  // still leaves the archives to be tried.
  int32_t index = LoadMapTexture(name);
  if (index < 0) AddMissing(name);
  return index;
}

int32_t LoadLightmapFile(const std::string& name) {
  // Names are compared with case here, unlike texture names. The search precedes the path check,
  // so a generated name such as "$Q1/2lightmap0" is found despite its slash.
  const auto& lightmaps = Store().lightmaps;
  for (size_t i = 0; i < lightmaps.size(); ++i)
    if (lightmaps[i].name == name) return static_cast<int32_t>(i);
  if (name.empty() || !platform::fs::IsSafeRelativePath(name) || name.find_first_of("/\\") != std::string::npos) {
    platform::ReportDataError(name, 0, "lightmap", "a lightmap name with a folder or outside the game's folders is refused");
    return -1;
  }
  std::string path;
  std::vector<uint8_t> bytes;
  if (!zip::FindFileInTree(name, "", path) || !zip::ReadWholeFile(path, bytes)) return -1;
  LightmapTexture lightmap;
  lightmap.texture = TextureFromFile(bytes.data(), bytes.size(), 2, 0, lightmap.width, lightmap.height);
  if (!lightmap.texture) return -1;
  lightmap.name = name;
  Store().lightmaps.push_back(std::move(lightmap));
  return static_cast<int32_t>(Store().lightmaps.size() - 1);
}

void ParseColourKeys(const std::string& text, const std::string& file) {
  TextureStore& s = Store();
  size_t start = 0, dropped = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, std::min<size_t>(end - start, 1023));
    // Continues from the real line end, not from the cut, so the tail of an overlong line is not
    // read as a line of its own. In "ab\r\ncd" the end is 2 and the next start 4.
    start = NextLine(text.data(), text.size(), end);
    if (line.empty() || line[0] != '"') continue;
    size_t close = line.find('"', 1);
    // Without a closing quote the rest of the line is the name, and the keyword test below cannot
    // succeed.
    if (close == std::string::npos) close = line.size();
    // In a line that starts with "wall" in quotes the closing quote is at 5, so the keyword is
    // compared at 9 to 16 and the line needs 17 characters. Without the keyword the entry is still
    // stored, with key 0.
    ColourKeyEntry entry;
    entry.name = line.substr(1, std::min<size_t>(close - 1, 1024));
    // "ColorKey" begins four characters after the closing quote; the line must reach that far.
    if (close + 4 + 8 <= line.size() && SameText(line.substr(close + 4, 8), "ColorKey")) entry.key = 0xFFFF00FFu;
    // The limit counts entries already in the store, since this call appends. Parsing goes on past
    // it only to count what is dropped for a single report.
    if (s.colourKeys.size() >= kMaxColourKeys) {
      ++dropped;
      continue;
    }
    s.colourKeys.push_back(std::move(entry));
  }
  if (dropped)
    platform::ReportDataError(file, 0, "ColorKey", std::to_string(dropped) + " entries past 1,024 are dropped");
}

void ReadColourKeyTable() {
  Store().colourKeysRead = true;
  std::vector<uint8_t> bytes;
  const std::string file = "Textures\\options.ini";
  if (!platform::fs::ReadWholeFile(file, bytes)) return;
  ParseColourKeys(std::string(bytes.begin(), bytes.end()), file);
}

uint32_t LookUpColourKey(const std::string& name) {
  // Entries already added through ParseColourKeys keep the file from being read.
  if (Store().colourKeys.empty()) ReadColourKeyTable();
  // Both names are brought to one form, so "Textures/Wall.TGA" matches "textures\wall.tga". The
  // extension is part of the comparison.
  auto canonical = [](std::string s) {
    std::replace(s.begin(), s.end(), '/', '\\');
    return LowerTextureName(s);
  };
  const std::string wanted = canonical(name);
  uint32_t key = 0;
  // The loop does not stop at a match, so the last entry for a name decides; one without the
  // keyword sets the key back to 0.
  for (const auto& e : Store().colourKeys)
    if (canonical(e.name) == wanted) key = e.key;
  return key;
}

}  // namespace engine::world::bspmap
