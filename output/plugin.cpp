#include "output/plugin.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace swingref::output {

// dlopen searches the runpath of the object that calls it: the program or
// extension this is linked into, whose runpath is $ORIGIN.
void* pluginEntry(const char* file, const char* symbol) {
  dlerror();
  void* const plugin = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error(std::string("the plugin ") + file +
                             ", installed with swingref, cannot be loaded (" +
                             (reason != nullptr ? reason : "unknown reason") + ")");
  }
  void* const entry = dlsym(plugin, symbol);
  if (entry == nullptr) {
    dlclose(plugin);
    throw std::runtime_error(std::string("the plugin ") + file + " has no " + symbol);
  }
  return entry;
}

}  // namespace swingref::output
