#include "output/build_identity.h"

// Generated at every build (output/commit_id.cmake); only this file sees it,
// so a new commit recompiles one file and relinks the programs that name it.
#include "output/commit_id.h"

namespace swingref::output {

std::string_view programVersion() noexcept { return SWINGREF_VERSION; }

std::string_view programCommit() noexcept { return SWINGREF_COMMIT; }

}  // namespace swingref::output
