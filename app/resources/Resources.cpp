// The resources themselves are compiled in by qt_add_resources; this file gives the
// library its one translation unit.
namespace keepsake::resources {
extern const char* const kPrefix;
const char* const kPrefix = ":/keepsake/";
}  // namespace keepsake::resources
