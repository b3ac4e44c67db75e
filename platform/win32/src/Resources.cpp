// kernel32 resource functions over the section ".rsrc" of a loaded library.
//
// Windows finds a DLL's resources in its image in memory. The build of this platform puts a
// library's resource list into an allocated ELF section ".rsrc", so it is mapped with the
// library too: its address comes from the file's section headers, and the bytes handed out
// point into the loaded image, valid while the library stays loaded, as on Windows.
//
// Section contents: "W32RSRC1\n", then per resource "TYPE NAME SIZE\n" (SIZE in decimal)
// followed by SIZE bytes, then "END\n". Anything after "END\n" is padding.
#include <elf.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

namespace {

constexpr std::string_view kMagic = "W32RSRC1\n";
constexpr std::string_view kEnd = "END\n";
constexpr std::size_t kMaxEntryLine = 256;

struct Segment {
  std::uintptr_t begin;
  std::uintptr_t end;
};

struct LoadedObject {
  std::string path;
  std::uintptr_t bias = 0;
  std::vector<Segment> segments;
};

struct FindRequest {
  std::uintptr_t address;  // 0: the program itself
  std::optional<LoadedObject> found;
};

int VisitObject(dl_phdr_info* info, size_t, void* data) {
  auto& request = *static_cast<FindRequest*>(data);
  LoadedObject object;
  object.bias = info->dlpi_addr;
  bool contains = false;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    const Segment segment{info->dlpi_addr + header.p_vaddr, info->dlpi_addr + header.p_vaddr + header.p_memsz};
    object.segments.push_back(segment);
    if (request.address >= segment.begin && request.address < segment.end) contains = true;
  }
  // The program comes first in the walk, with an empty name.
  const bool isProgram = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
  if (request.address == 0 ? !isProgram : !contains) return 0;
  object.path = isProgram ? "/proc/self/exe" : info->dlpi_name;
  request.found = std::move(object);
  return 1;
}

std::optional<LoadedObject> FindLoadedObject(HMODULE module) {
  FindRequest request{reinterpret_cast<std::uintptr_t>(module), std::nullopt};
  dl_iterate_phdr(VisitObject, &request);
  return request.found;
}

template <typename T>
bool ReadAt(std::ifstream& file, std::uint64_t offset, T* out, std::size_t count = 1) {
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(sizeof(T) * count));
  return static_cast<bool>(file);
}

struct SectionPlace {
  std::uint64_t address = 0;  // relative to the load bias
  std::uint64_t size = 0;
};

// The ".rsrc" section of a 64-bit ELF file, if it has one that is loaded into memory.
std::optional<SectionPlace> FindSectionInFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!file || !ReadAt(file, 0, &header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shoff == 0 || header.e_shentsize != sizeof(Elf64_Shdr))
    return std::nullopt;
  Elf64_Shdr first{};
  if (!ReadAt(file, header.e_shoff, &first)) return std::nullopt;
  // Counts too large for the header live in the first section header.
  const std::uint64_t count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
  const std::uint32_t namesIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
  if (count == 0 || count > (1u << 20) || namesIndex >= count) return std::nullopt;
  std::vector<Elf64_Shdr> sections(count);
  if (!ReadAt(file, header.e_shoff, sections.data(), sections.size())) return std::nullopt;
  const Elf64_Shdr& namesSection = sections[namesIndex];
  if (namesSection.sh_size == 0 || namesSection.sh_size > (16u << 20)) return std::nullopt;
  std::string names(namesSection.sh_size, '\0');
  if (!ReadAt(file, namesSection.sh_offset, names.data(), names.size())) return std::nullopt;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= names.size()) continue;
    if (std::strcmp(names.c_str() + section.sh_name, ".rsrc") != 0) continue;
    if ((section.sh_flags & SHF_ALLOC) == 0 || section.sh_type == SHT_NOBITS) return std::nullopt;
    return SectionPlace{section.sh_addr, section.sh_size};
  }
  return std::nullopt;
}

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, static_cast<std::int64_t>(info.st_mtim.tv_sec),
                      info.st_mtim.tv_nsec};
}

// Where a module's section lies in memory; null begin when it has none.
struct Section {
  const char* begin = nullptr;
  std::size_t size = 0;
};

struct CachedSection {
  std::string path;
  FileIdentity identity;
  Section section;
};

std::mutex sMutex;
std::map<HMODULE, CachedSection> sSections;  // one per module handle seen; a module's file
                                             // is read again only when it changed

Section LocateSection(HMODULE module) {
  const std::optional<LoadedObject> object = FindLoadedObject(module);
  if (!object) return {};
  const std::optional<FileIdentity> identity = IdentityOf(object->path);
  if (!identity) return {};
  std::lock_guard lock(sMutex);
  auto cached = sSections.find(module);
  if (cached != sSections.end() && cached->second.path == object->path && cached->second.identity == *identity)
    return cached->second.section;

  Section section;
  if (const std::optional<SectionPlace> place = FindSectionInFile(object->path)) {
    const std::uintptr_t begin = object->bias + place->address;
    // Only bytes that the loaded image really maps are read.
    for (const Segment& segment : object->segments) {
      if (begin >= segment.begin && place->size <= segment.end - begin) {
        const char* bytes = reinterpret_cast<const char*>(begin);
        if (place->size >= kMagic.size() && std::string_view(bytes, kMagic.size()) == kMagic)
          section = Section{bytes, static_cast<std::size_t>(place->size)};
        break;
      }
    }
  }
  sSections[module] = CachedSection{object->path, *identity, section};
  return section;
}

struct Entry {
  const char* header;  // start of the "TYPE NAME SIZE\n" line: the HRSRC
  std::string_view type;
  std::string_view name;
  const char* data;
  std::size_t size;
};

// Calls `visit` for each well-formed entry in order until it answers true; stops quietly at
// the first malformed one.
template <typename Visit>
bool ForEachEntry(const Section& section, Visit&& visit) {
  if (section.begin == nullptr) return false;
  const char* p = section.begin + kMagic.size();
  const char* const end = section.begin + section.size;
  while (p < end) {
    const std::size_t left = static_cast<std::size_t>(end - p);
    if (left >= kEnd.size() && std::string_view(p, kEnd.size()) == kEnd) return false;
    const void* newline = std::memchr(p, '\n', left < kMaxEntryLine ? left : kMaxEntryLine);
    if (newline == nullptr) return false;
    const std::string_view line(p, static_cast<std::size_t>(static_cast<const char*>(newline) - p));
    const std::size_t firstSpace = line.find(' ');
    const std::size_t secondSpace = firstSpace == std::string_view::npos ? firstSpace : line.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos || firstSpace == 0 || secondSpace == firstSpace + 1) return false;
    const std::string_view sizeText = line.substr(secondSpace + 1);
    if (sizeText.empty() || sizeText.size() > 10) return false;
    std::uint64_t size = 0;
    for (const char c : sizeText) {
      if (c < '0' || c > '9') return false;
      size = size * 10 + static_cast<std::uint64_t>(c - '0');
    }
    const char* data = static_cast<const char*>(newline) + 1;
    if (size > static_cast<std::uint64_t>(end - data)) return false;
    const Entry entry{p, line.substr(0, firstSpace), line.substr(firstSpace + 1, secondSpace - firstSpace - 1), data,
                      static_cast<std::size_t>(size)};
    if (visit(entry)) return true;
    p = data + size;
  }
  return false;
}

// A resource name or type as the section spells it: integer identifiers as "#123", letters
// in capitals. Empty for a string holding anything but printable ASCII.
std::string Spelling(LPCWSTR nameOrType) {
  if (IS_INTRESOURCE(nameOrType)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(nameOrType));
  std::string text;
  for (LPCWSTR c = nameOrType; *c != 0; ++c) {
    if (*c <= 0x20 || *c >= 0x7F) return {};
    text.push_back(static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c));
  }
  return text;
}

bool SameSpelling(std::string_view stored, const std::string& wanted) {
  if (stored.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i] >= 'a' && stored[i] <= 'z' ? static_cast<char>(stored[i] - 'a' + 'A') : stored[i];
    if (c != wanted[i]) return false;
  }
  return true;
}

// The entry whose header is `resource`, if it is one of the module's.
std::optional<Entry> EntryOf(HMODULE module, HRSRC resource) {
  std::optional<Entry> found;
  ForEachEntry(LocateSection(module), [&](const Entry& entry) {
    if (entry.header != reinterpret_cast<const char*>(resource)) return false;
    found = entry;
    return true;
  });
  return found;
}

}  // namespace

extern "C" {

HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (name == nullptr || type == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string wantedName = Spelling(name);
  const std::string wantedType = Spelling(type);
  const Section section = LocateSection(module);
  if (section.begin == nullptr) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  bool typeSeen = false;
  HRSRC result = nullptr;
  ForEachEntry(section, [&](const Entry& entry) {
    if (!SameSpelling(entry.type, wantedType)) return false;
    typeSeen = true;
    if (!SameSpelling(entry.name, wantedName)) return false;
    result = reinterpret_cast<HRSRC>(const_cast<char*>(entry.header));
    return true;
  });
  if (result == nullptr) SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return result;
}

HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
  const std::optional<Entry> entry = resource != nullptr ? EntryOf(module, resource) : std::nullopt;
  if (!entry) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return const_cast<char*>(entry->data);
}

LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
  const std::optional<Entry> entry = resource != nullptr ? EntryOf(module, resource) : std::nullopt;
  if (!entry) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(entry->size);
}

}  // extern "C"
