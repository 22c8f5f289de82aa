#include "fmu/package.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "fmu/model_description.h"
#include "fmu/variables.h"
#include "fmu/zip.h"

namespace swingref::fmu {
namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ZipEntry fileEntry(const std::string& name, const std::filesystem::path& file, bool executable) {
  return {name, readFile(file), executable};
}

ZipEntry textEntry(const std::string& name, const std::string& text) {
  return {name, std::vector<uint8_t>(text.begin(), text.end()), false};
}

void addResources(std::vector<ZipEntry>& entries, const std::filesystem::path& dir,
                  const char* moduleSuffix, const char* librarySuffix) {
  for (const char* module : {"KELM", "RUDA"})
    entries.push_back(fileEntry("resources/" + std::string(module) + moduleSuffix,
                                dir / (std::string(module) + moduleSuffix), true));
  for (const char* library : {"libmx", "libmex"})
    entries.push_back(fileEntry("resources/" + std::string(library) + librarySuffix,
                                dir / (std::string(library) + librarySuffix), true));
}

void writeAtomically(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::filesystem::path partial = file;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      throw std::runtime_error("cannot write " + file.string());
    }
  }
  std::filesystem::rename(partial, file);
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
    std::vector<ZipEntry> entries;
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
    writeAtomically(file, writeZip(entries));
    written.push_back(file);
  }
  return written;
}

}  // namespace swingref::fmu
