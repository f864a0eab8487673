// The list of families the engine reads (family.h): one line each, in family_list.h.
#include "update/procedures/family.h"

namespace {

#define ZV_FAMILY(name) &k##name##Family,
constexpr const Family* kFamilies[] = {
#include "update/procedures/family_list.h"
};
#undef ZV_FAMILY

}  // namespace

std::span<const Family* const> Families() {
    return kFamilies;
}
