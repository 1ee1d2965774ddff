/*
 * Resolves the calls written in level data to objects and registered operations at load time, then
 * runs them when the list is invoked. Reading turns each JSON record into an entry: the target is
 * looked up, FindOperationTarget picks the object or component that has the operation, and ReadArg
 * converts the argument to the kind that operation declares. An entry keeps its target's id, not a
 * pointer, so running it looks the object up again and can pass over one destroyed in between.
 * Entries run first, then the listeners added from code.
 */
#include "engine/data/callback_list.h"

#include "engine/core/error.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/data/load_context.h"

namespace engine {

// A null data pointer means nothing was raised. Both loops take their count up front, so a call
// added by a callee waits for the next invocation instead of extending this one.
void CallbackList::InvokeWith(const void* data, std::type_index type) const {
    // Index loops: a callee may add entries or listeners while the list runs.
    const size_t entryCount = entries_.size();
    // Entries are only ever added, so an index stays valid; the few words a call needs are
    // copied (not the entry with its description) in case a callee's Add moves the list.
    for (size_t i = 0; i < entryCount && i < entries_.size(); ++i) {
        const ObjectId targetId = entries_[i].target;
        const OperationInfo* operation = entries_[i].operation;
        Object* target = ObjectTable::Find(targetId);
        if (!target) {
            Log::Warning("callback " + entries_[i].description + ": its target was destroyed");
            continue;
        }
        // The raised data's pointer goes into this copy, so the stored entry never holds a pointer
        // that outlives the call.
        CallArg arg = entries_[i].arg;
        if (operation->arg == CallArg::Kind::Dynamic) {
            // The types must be identical: data of a derived class does not match an operation
            // declared for its base, because the pointer is handed on untyped.
            if (!data || type != operation->argType) {
                Log::Error("callback " + entries_[i].description + ": raised " +
                           (data ? "with data of another type" : "without data") +
                           "; the call is skipped");
                continue;
            }
            arg.dynamic = data;
            arg.dynamicType = type;
        }
        // A failing call stops the list and goes on to whoever raised it, with its context.
        try {
            operation->invoke(*target, arg);
        } catch (const std::exception& ex) {
            throw Error("callback " + entries_[i].description + " failed: " + ex.what());
        }
    }
    const size_t listenerCount = listeners_.size();
    for (size_t i = 0; i < listenerCount && i < listeners_.size(); ++i) {
        // Copied out of the vector because the listener may add others, which can move the
        // storage, or clear the list, which would destroy the function while it runs. After a
        // clear, the size test above ends the loop.
        auto listener = listeners_[i];
        try {
            listener();
        } catch (const std::exception& ex) {
            throw Error(std::string("callback listener failed: ") + ex.what());
        }
    }
}

namespace {

// Finds the operation on the target itself, or for an object on the object and then on each of
// its components in order, so data can name an object and a method of one of its components.
Object* FindOperationTarget(Object& target, const std::string& method,
                            const OperationInfo*& found) {
    const TypeRegistry& registry = TypeRegistry::Global();
    if (const TypeInfo* info = registry.TypeOf(target))
        if ((found = info->FindOperation(method))) return &target;
    // An operation of the object itself hides one of the same name on a component, and the first
    // component that has it hides later ones.
    if (auto* go = dynamic_cast<GameObject*>(&target)) {
        for (const auto& c : go->components())
            if (const TypeInfo* info = registry.TypeOf(*c))
                if ((found = info->FindOperation(method))) return c.get();
    }
    return nullptr;
}

// Needs entry.operation set, since the operation decides how the JSON is read. A null arg pointer
// means the record has no "arg" key; an explicit JSON null is different, and for an Object
// operation it stores a default id.
void ReadArg(CallbackEntry& entry, const Json* arg, LoadContext& ctx) {
    CallArg::Kind kind = entry.operation->arg;
    entry.arg.kind = kind;
    const std::string& name = entry.operation->name;
    if (kind == CallArg::Kind::None || kind == CallArg::Kind::Dynamic) {
        if (arg)
            ctx.Fail("'" + name + "' takes " +
                     (kind == CallArg::Kind::None ? "no argument" : "the raised data") +
                     "; remove \"arg\"");
        return;
    }
    if (!arg) ctx.Fail("'" + name + "' needs \"arg\": " + CallArgKindName(kind));
    FieldScope f(ctx, "arg");
    switch (kind) {
        case CallArg::Kind::Bool:
            Codec<bool>::Read(entry.arg.b, *arg, ctx);
            break;
        case CallArg::Kind::Int:
            Codec<int>::Read(entry.arg.i, *arg, ctx);
            break;
        case CallArg::Kind::Float:
            Codec<float>::Read(entry.arg.f, *arg, ctx);
            break;
        case CallArg::Kind::String:
            Codec<std::string>::Read(entry.arg.s, *arg, ctx);
            break;
        case CallArg::Kind::Object: {
            Object* o = nullptr;
            if (arg->is_string() && !arg->get<std::string>().empty() &&
                arg->get<std::string>()[0] == '@')
                o = &ctx.LoadAsset(arg->get<std::string>().substr(1));
            else if (!arg->is_null()) {
                if (!arg->is_string()) ctx.Fail("expected a reference (null, an id or \"@path\")");
                o = &ctx.ResolveId(arg->get<std::string>());
            }
            // The operation may exchange the named object for the one it really takes; if there is
            // none, the load fails here rather than at the call.
            if (o && entry.operation->adaptArg) {
                Object* adapted = entry.operation->adaptArg(*o);
                if (!adapted)
                    ctx.Fail("'" + arg->get<std::string>() + "' is not and has no " +
                             TypeNameOf(entry.operation->argType));
                o = adapted;
            }
            entry.arg.object = o ? o->id() : ObjectId{};
            break;
        }
        default:
            break;
    }
}

}  // namespace

void Codec<CallbackList>::Read(CallbackList& out, const Json& v, LoadContext& ctx) {
    if (!v.is_array()) ctx.Fail(std::string("expected a list of calls, got ") + JsonTypeName(v));
    CallbackList list;
    for (size_t i = 0; i < v.size(); ++i) {
        FieldScope where(ctx, "[" + std::to_string(i) + "]");
        const Json& e = v[i];
        if (!e.is_object()) ctx.Fail("a call is {\"target\": id, \"method\": name}");
        for (auto it = e.begin(); it != e.end(); ++it)
            if (it.key() != "target" && it.key() != "method" && it.key() != "arg")
                ctx.Fail("unknown key '" + it.key() + "' in a call");
        auto t = e.find("target");
        auto m = e.find("method");
        if (t == e.end() || !t->is_string() || t->get<std::string>().empty())
            ctx.Fail("a call needs \"target\", the id of an object or component or an asset path");
        if (m == e.end() || !m->is_string()) ctx.Fail("a call needs \"method\", an operation name");
        const std::string targetText = t->get<std::string>();
        const std::string method = m->get<std::string>();
        Object* target = nullptr;
        {
            // This scope closes before the operation is looked up, so a bad method name is
            // reported under "method" and not under "target".
            FieldScope f(ctx, "target");
            if (targetText[0] == '@')
                target = &ctx.LoadAsset(targetText.substr(1));
            else if (!ctx.HasIds())
                ctx.Fail("data assets can only call other assets");
            else
                target = &ctx.ResolveId(targetText);
        }
        CallbackEntry entry;
        Object* bound = FindOperationTarget(*target, method, entry.operation);
        if (!bound) {
            FieldScope f(ctx, "method");
            ctx.Fail("'" + targetText + "' (" + TypeNameOf(typeid(*target)) +
                     ") has no operation '" + method + "'");
        }
        entry.target = bound->id();
        // Built from the object that was bound, so when a component supplied the operation, log
        // lines name that component and not the object written in the data.
        entry.description = bound->Describe() + "." + method;
        auto a = e.find("arg");
        ReadArg(entry, a == e.end() ? nullptr : &*a, ctx);
        list.Add(std::move(entry));
    }
    // Assigned only after every call has resolved, so a failed read leaves the old list intact.
    // Success replaces the whole list, including listeners added to it earlier.
    out = std::move(list);
}

// Gives a list of description strings, not the target and method records that Read accepts;
// arguments and listeners are left out.
Json Codec<CallbackList>::Write(const CallbackList& list) {
    Json a = Json::array();
    for (const CallbackEntry& e : list.entries()) a.push_back(e.description);
    return a;
}

}  // namespace engine
