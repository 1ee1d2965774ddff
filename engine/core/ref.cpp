/*
 * Builds the text that places an empty reference: the owner's description or "(unbound)", then the
 * field name.
 */
#include "engine/core/ref.h"

namespace engine {

std::string DescribeOwnerField(ObjectId owner, const char* field) {
    std::string where;
    if (Object* o = ObjectTable::Find(owner))
        where = o->Describe();
    else
        where = "(unbound)";
    if (field) where += std::string(".") + field;
    return where;
}

}  // namespace engine
