#include "fmu/package.h"

#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "fmu/model_description.h"
#include "fmu/variables.h"
#include "fmu/zip_archive.h"
#include "output/output_target.h"
#include "output/plugin.h"

namespace swingref::fmu {
namespace {

using Entry = ZipEntry;

std::vector<uint8_t> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Entry fileEntry(const std::string& name, const std::filesystem::path& file, bool executable) {
  return {name, readFile(file), executable};
}

Entry textEntry(const std::string& name, const std::string& text) {
  return {name, std::vector<uint8_t>(text.begin(), text.end()), false};
}

void addResources(std::vector<Entry>& entries, const std::filesystem::path& dir,
                  const char* moduleSuffix, const char* librarySuffix) {
  for (const char* module : {"KELM", "RUDA"})
    entries.push_back(fileEntry("resources/" + std::string(module) + moduleSuffix,
                                dir / (std::string(module) + moduleSuffix), true));
  for (const char* library : {"libmx", "libmex"})
    entries.push_back(fileEntry("resources/" + std::string(library) + librarySuffix,
                                dir / (std::string(library) + librarySuffix), true));
}

// The zip plugin is loaded at the first FMU packed, and kept.
ZipArchive& zipArchive() {
  try {
    static auto* const archive =
        reinterpret_cast<ZipArchive*>(output::pluginEntry(kZipPlugin, kZipArchiveSymbol));
    return *archive;
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string("cannot pack an FMU: ") + e.what());
  }
}

void writeFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  output::OutputTarget target(file.string());
  if (!target.write({reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
    throw std::runtime_error(target.error());
  target.commit();
}

}  // namespace

std::vector<std::filesystem::path> writeFmus(const std::filesystem::path& dir,
                                             const PackageInputs& inputs) {
  struct Version {
    const char* fileName;
    const char* identifier;
    std::string description;
    const char* linuxPlatform;
    const char* windowsPlatform;
  };
  const Version versions[] = {
      {kFmi3FileName, kFmi3ModelIdentifier, modelDescriptionFmi3(inputs.generationTool),
       "x86_64-linux", "x86_64-windows"},
      {kFmi2FileName, kFmi2ModelIdentifier, modelDescriptionFmi2(inputs.generationTool), "linux64",
       "win64"},
  };
  std::filesystem::create_directories(dir);
  std::vector<std::filesystem::path> written;
  for (const Version& v : versions) {
    std::vector<Entry> entries;
    entries.push_back(textEntry("modelDescription.xml", v.description));
    const std::string binary = v.identifier;
    entries.push_back(fileEntry("binaries/" + std::string(v.linuxPlatform) + "/" + binary + ".so",
                                inputs.linuxDir / (binary + ".so"), true));
    if (inputs.windowsDir)
      entries.push_back(
          fileEntry("binaries/" + std::string(v.windowsPlatform) + "/" + binary + ".dll",
                    *inputs.windowsDir / (binary + ".dll"), true));
    addResources(entries, inputs.linuxDir, ".mexa64", ".so");
    if (inputs.windowsDir) addResources(entries, *inputs.windowsDir, ".mexw64", ".dll");
    const std::filesystem::path file = dir / v.fileName;
    std::vector<uint8_t> archive;
    zipArchive()(entries, archive);
    writeFile(file, archive);
    written.push_back(file);
  }
  return written;
}

}  // namespace swingref::fmu
