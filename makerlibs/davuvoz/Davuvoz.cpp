// The maker's control library. The driver loads it when it is made and frees it when it goes; it
// calls nothing in it, so the library has nothing to offer but its presence.

namespace {

[[maybe_unused]] constexpr const char kLibraryName[] = "davuvoz";

}  // namespace
