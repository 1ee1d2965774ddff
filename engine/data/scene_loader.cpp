/*
 * Turns scene files and templates into objects in a world. Builder first creates the whole tree
 * and queues each component's JSON, then reads the queued fields and runs OnLoaded, and last
 * activates the roots, so the ids of the whole file are registered before any component field is
 * read. BuildScene and BuildTemplateCopy run the first two passes; the SceneLoader functions then
 * either activate the result or show it to a callback and discard it. Queue entries point into the
 * JSON and the contexts, so both must outlive ReadAll.
 */
#include "engine/data/scene_loader.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/world.h"
#include "engine/data/asset_database.h"
#include "engine/data/load_context.h"
#include "engine/data/object_template.h"
#include "engine/data/reflection.h"
#include "engine/platform/data_folder.h"

namespace engine {

namespace {

// A key missing from these lists stops the load, so a key that Build or BuildCopy starts to read
// must be added here too.
const std::initializer_list<std::string_view> kObjectKeys = {
    "id",       "name",     "tag",   "layer",      "active",
    "position", "rotation", "scale", "components", "children"};
// There is no "components" key: a copy's components come from its template and are changed by id
// through "overrides".
const std::initializer_list<std::string_view> kCopyKeys = {
    "template", "id",       "name",  "tag",       "layer",   "active",
    "position", "rotation", "scale", "overrides", "children"};

bool Allowed(std::initializer_list<std::string_view> keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Builds one file's objects (and the template copies inside it) in three passes.
class Builder {
public:
    explicit Builder(World& world) : world_(world) {}

    // Contexts are held by pointer because callers keep references to one while nested copies add
    // more, and Pending stores their addresses until ReadAll. Growth of the vector does not move
    // them.
    LoadContext& NewContext(std::string file) {
        contexts_.push_back(
            std::make_unique<LoadContext>(std::move(file), &world_.assets(), &world_));
        return *contexts_.back();
    }

    // Creates the object, then its components, then its children by recursion. Component fields
    // are only queued, with pointers into `entry`, so `entry` must stay alive and unchanged until
    // ReadAll has run.
    GameObject& Build(const Json& entry, Transform* parent, LoadContext& ctx) {
        if (!entry.is_object()) ctx.Fail("an object entry must be a JSON object");
        if (entry.contains("template")) return BuildCopy(entry, parent, ctx);
        for (auto it = entry.begin(); it != entry.end(); ++it)
            if (!Allowed(kObjectKeys, it.key()))
                ctx.Fail("unknown key '" + it.key() + "' in an object entry");

        std::string name = "GameObject";
        bool active = true;
        if (auto it = entry.find("name"); it != entry.end()) {
            FieldScope f(ctx, "name");
            Codec<std::string>::Read(name, *it, ctx);
        }
        // No object exists yet to describe, so an error in "active" is reported under the name
        // just read.
        ctx.SetObject("object '" + name + "'");
        ctx.SetComponent("");
        if (auto it = entry.find("active"); it != entry.end()) {
            FieldScope f(ctx, "active");
            Codec<bool>::Read(active, *it, ctx);
        }
        GameObject& go = world_.CreateObjectForLoading(name, parent, active);
        // ActivateAll and Discard work from this list. Recording the root straight after its
        // creation lets Discard find it if a later key of the entry fails.
        if (!parent) roots_.push_back(go.id());
        ctx.SetObject(go.Describe());
        ReadObjectKeys(go, entry, ctx);

        if (auto it = entry.find("components"); it != entry.end()) {
            if (!it->is_array()) {
                FieldScope f(ctx, "components");
                ctx.Fail("expected a list of components");
            }
            for (size_t i = 0; i < it->size(); ++i) AddComponent(go, (*it)[i], i, ctx);
        }
        if (auto it = entry.find("children"); it != entry.end()) {
            if (!it->is_array()) {
                FieldScope f(ctx, "children");
                ctx.Fail("expected a list of objects");
            }
            for (const Json& child : *it) Build(child, &go.transform(), ctx);
        }
        return go;
    }

    // Reads every field, then lets components check what they were given.
    void ReadAll() {
        // Queue order matters: a copy's overrides are queued after the template's own components,
        // so they are read later and win. If the template sets a field to 2 and the override to 3,
        // the first read stores 2 and the second 3; fields the override leaves out keep the
        // template's values. With nested copies, the outermost file's overrides come last.
        for (const Pending& p : pending_) {
            auto* c = static_cast<Component*>(ObjectTable::Find(p.component));
            if (!c) continue;
            // Many components share one context, so its labels must be set again before each read
            // for errors to name the right one.
            p.ctx->SetObject(c->gameObject().Describe());
            p.ctx->SetComponent(p.description);
            // AddComponent has already used "type", "id" and "enabled" of a component entry. An
            // override holds nothing but fields, so there these keys get no exemption.
            if (p.isOverride)
                p.info->ReadFields(c, *p.json, *p.ctx);
            else
                p.info->ReadFields(c, *p.json, *p.ctx, {"type", "id", "enabled"});
        }
        // A separate loop, so that OnLoaded runs when all components have their final values,
        // overrides included. Override entries are skipped because their component is in the queue
        // already and would get OnLoaded twice.
        for (const Pending& p : pending_) {
            auto* c = static_cast<Component*>(ObjectTable::Find(p.component));
            if (!c || p.isOverride) continue;
            // Bound after reading, so that references inside list elements that came from the data
            // are stamped too, and before OnLoaded, which may use them.
            p.info->BindRefs(c, c->id());
            try {
                c->OnLoaded();
            } catch (const DataError& e) {
                // Fail throws again with the object and component named, which the error from
                // OnLoaded may lack.
                p.ctx->SetObject(c->gameObject().Describe());
                p.ctx->SetComponent(p.description);
                p.ctx->Fail(e.what());
            }
        }
    }

    void ActivateAll() {
        // Roots are activated in creation order. The lookup by id skips a root that no longer
        // exists when its turn comes.
        for (ObjectId id : roots_)
            if (auto* go = static_cast<GameObject*>(ObjectTable::Find(id))) world_.Activate(*go);
    }

    // On failure nothing half-built may stay in the world.
    void Discard() {
        for (ObjectId id : roots_)
            if (auto* go = static_cast<GameObject*>(ObjectTable::Find(id)))
                world_.DestroyImmediate(*go);
        // Emptied so that a second Discard has nothing to destroy.
        roots_.clear();
    }

    std::vector<ObjectId>& roots() { return roots_; }
    // Every template copied so far, in order (repeats included).
    const std::vector<std::string>& expanded() const { return expanded_; }

private:
    // One queued ReadFields call. The component is held by id, so one destroyed in the meantime is
    // noticed on lookup; `json` and `ctx` are borrowed from the source document and from
    // contexts_.
    struct Pending {
        ObjectId component;
        const TypeInfo* info;
        const Json* json;
        std::string description;
        LoadContext* ctx;
        bool isOverride;
    };

    // Applies just the keys that are present. This lets BuildCopy use it on a finished copy: if
    // the template set layer 5 and the copy's entry has no "layer", the object stays on 5. Callers
    // handle "name" and "active" themselves.
    void ReadObjectKeys(GameObject& go, const Json& entry, LoadContext& ctx) {
        if (auto it = entry.find("id"); it != entry.end()) {
            FieldScope f(ctx, "id");
            std::string id;
            Codec<std::string>::Read(id, *it, ctx);
            ctx.RegisterId(id, go);
        }
        if (auto it = entry.find("tag"); it != entry.end()) {
            FieldScope f(ctx, "tag");
            std::string tag;
            Codec<std::string>::Read(tag, *it, ctx);
            go.SetTag(tag);
        }
        if (auto it = entry.find("layer"); it != entry.end()) {
            FieldScope f(ctx, "layer");
            int layer = 0;
            Codec<int>::Read(layer, *it, ctx);
            // Fail throws, so a layer such as 32 does not reach SetLayer.
            CheckNumber(LayerNumbers(), layer, ctx);
            go.SetLayer(layer);
        }
        Transform& t = go.transform();
        if (auto it = entry.find("position"); it != entry.end()) {
            FieldScope f(ctx, "position");
            Vector3 p;
            Codec<Vector3>::Read(p, *it, ctx);
            t.SetLocalPosition(p);
        }
        if (auto it = entry.find("rotation"); it != entry.end()) {
            FieldScope f(ctx, "rotation");
            Quaternion q;
            Codec<Quaternion>::Read(q, *it, ctx);
            t.SetLocalRotation(q);
        }
        if (auto it = entry.find("scale"); it != entry.end()) {
            FieldScope f(ctx, "scale");
            Vector3 s = Vector3::one();
            Codec<Vector3>::Read(s, *it, ctx);
            t.SetLocalScale(s);
        }
    }

    void AddComponent(GameObject& go, const Json& entry, size_t index, LoadContext& ctx) {
        FieldScope where(ctx, "components[" + std::to_string(index) + "]");
        if (!entry.is_object()) ctx.Fail("a component entry must be a JSON object");
        auto typeIt = entry.find("type");
        if (typeIt == entry.end() || !typeIt->is_string())
            ctx.Fail("a component entry needs \"type\", the name of its class");
        const std::string typeName = typeIt->get<std::string>();
        const TypeInfo* info = TypeRegistry::Global().Find(typeName);
        if (!info) ctx.Fail("unknown component type '" + typeName + "'");
        if (typeName == "Transform")
            ctx.Fail("the transform is set by the object's position, rotation and scale");
        if (info->kind() != TypeKind::Component || !info->CanCreate())
            ctx.Fail("'" + typeName + "' is not a component type that data can create");
        std::string description = typeName;
        std::unique_ptr<Object> made = info->Create();
        // The kind and CanCreate checks above ensure that the object is a Component, so the
        // static_cast is valid and ownership passes straight to the new pointer.
        std::unique_ptr<Component> component(static_cast<Component*>(made.release()));
        if (auto it = entry.find("id"); it != entry.end()) {
            FieldScope f(ctx, "id");
            std::string id;
            Codec<std::string>::Read(id, *it, ctx);
            ctx.RegisterId(id, *component);
            description += " '" + id + "'";
        }
        if (auto it = entry.find("enabled"); it != entry.end()) {
            FieldScope f(ctx, "enabled");
            bool enabled = true;
            Codec<bool>::Read(enabled, *it, ctx);
            // This check must precede the cast to Behaviour below. Disabling happens before
            // Attach, so the object receives the component already disabled.
            if (!enabled && !component->IsBehaviour())
                ctx.Fail("only behaviours can start disabled");
            if (!enabled) static_cast<Behaviour&>(*component).SetEnabled(false);
        }
        // Taken now because the move into Attach leaves `component` empty.
        ObjectId id = component->id();
        go.Attach(std::move(component), info->tickFlags());
        pending_.push_back({id, info, &entry, description, &ctx, false});
    }

    // Builds the template's tree in a context of its own, then applies the entry's keys on top.
    // `inner` holds the ids local to this copy, while `outer` belongs to the file that asked for
    // it and receives those ids under a prefix.
    GameObject& BuildCopy(const Json& entry, Transform* parent, LoadContext& outer) {
        for (auto it = entry.begin(); it != entry.end(); ++it)
            if (!Allowed(kCopyKeys, it.key()))
                outer.Fail("unknown key '" + it.key() + "' in a template copy");
        FieldScope where(outer, "template");
        const Json& ref = entry["template"];
        if (!ref.is_string() || ref.get<std::string>().size() < 2 ||
            ref.get<std::string>()[0] != '@')
            outer.Fail("expected the path of a template, like \"@templates/Person\"");
        // Drops the '@': "@templates/Person" becomes "templates/Person".
        std::string path = ref.get<std::string>().substr(1);
        auto& stack = outer.templateStack();
        if (std::find(stack.begin(), stack.end(), path) != stack.end())
            outer.Fail("template '@" + path + "' contains itself");
        auto* source = dynamic_cast<ObjectTemplate*>(&outer.LoadAsset(path));
        if (!source) outer.Fail("'@" + path + "' is not a template");

        LoadContext& inner = NewContext(source->file());
        // The stack lists the templates being expanded around this point. If a scene copies A and
        // A copies B, B's context holds A, B, so a copy of A inside B fails above instead of
        // recursing without end. Each context has its own stack, so two sibling copies of one
        // template are allowed.
        inner.templateStack() = stack;
        inner.templateStack().push_back(path);
        // Recorded before building, so a template is listed ahead of those copied inside it.
        expanded_.push_back(path);
        GameObject& go = Build(source->root(), parent, inner);

        outer.SetObject(go.Describe());
        if (auto it = entry.find("name"); it != entry.end()) {
            FieldScope f(outer, "name");
            std::string name;
            Codec<std::string>::Read(name, *it, outer);
            go.SetName(name);
        }
        if (auto it = entry.find("active"); it != entry.end()) {
            FieldScope f(outer, "active");
            bool active = true;
            Codec<bool>::Read(active, *it, outer);
            go.SetActive(active);
        }
        std::string prefix;
        if (auto it = entry.find("id"); it != entry.end()) {
            FieldScope f(outer, "id");
            Codec<std::string>::Read(prefix, *it, outer);
        }
        // Nothing queued points into this scratch copy, because ReadObjectKeys uses its values at
        // once.
        Json keys = entry;
        keys.erase("id");  // registered below together with the copy's inner ids
        ReadObjectKeys(go, keys, outer);
        // With id "door1" and an inner id "hinge", the outer file gets "door1" and "door1/hinge".
        // Prefixes add up through nested copies, as in "house/door1/hinge". Without an id, none of
        // the copy's inner ids are registered with the outer file.
        if (!prefix.empty()) {
            outer.RegisterId(prefix, go);
            for (auto& [innerId, object] : inner.ids())
                if (Object* o = ObjectTable::Find(object))
                    outer.RegisterId(prefix + "/" + innerId, *o);
        }
        if (auto it = entry.find("overrides"); it != entry.end()) {
            FieldScope f(outer, "overrides");
            if (!it->is_object()) outer.Fail("expected an object of component ids");
            for (auto o = it->begin(); o != it->end(); ++o) {
                FieldScope g(outer, o.key());
                // Looked up in the copy's own ids, so overrides work even when the copy has no id.
                // A component in a nested copy is reached by its prefixed id, such as
                // "door1/hinge". An id that belongs to a game object fails the cast below.
                auto found = inner.ids().find(o.key());
                Object* target =
                    found == inner.ids().end() ? nullptr : ObjectTable::Find(found->second);
                auto* c = dynamic_cast<Component*>(target);
                if (!c) outer.Fail("the template has no component with this id");
                const TypeInfo* info = TypeRegistry::Global().TypeOf(*c);
                if (!info) outer.Fail("component type is not registered");
                // Queued with the outer context, since the override's values are written in the
                // outer file and their errors belong there.
                pending_.push_back({c->id(), info, &o.value(),
                                    info->name() + " '" + o.key() + "' (override)", &outer, true});
            }
        }
        if (auto it = entry.find("children"); it != entry.end()) {
            if (!it->is_array()) {
                FieldScope f(outer, "children");
                outer.Fail("expected a list of objects");
            }
            // These children are written in the outer file, so their ids are registered there
            // without the copy's prefix. They are created after the template's own children.
            for (const Json& child : *it) Build(child, &go.transform(), outer);
        }
        return go;
    }

    World& world_;
    std::vector<std::unique_ptr<LoadContext>> contexts_;
    std::vector<Pending> pending_;
    std::vector<ObjectId> roots_;
    std::vector<std::string> expanded_;
};

}  // namespace

namespace {

// Builds a scene file's objects and reads their fields; the caller activates or discards.
void BuildScene(Builder& builder, World& world, const std::string& name) {
    std::string file = "scenes/" + name + ".json";
    CheckRelativeName(file, "scene name");
    // The queue points into this local document, so ReadAll has to run before the function returns
    // and must not be called on the builder afterwards.
    Json doc = world.assets().ReadJsonFile(file);
    LoadContext& ctx = builder.NewContext(file);
    try {
        CheckFileHeader(doc, ctx, "Scene");
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != "format" && it.key() != "type" && it.key() != "objects")
                ctx.Fail("unknown key '" + it.key() + "' in a scene file");
        auto objects = doc.find("objects");
        if (objects == doc.end() || !objects->is_array())
            ctx.Fail("a scene needs \"objects\", a list of object entries");
        for (size_t i = 0; i < objects->size(); ++i) {
            FieldScope f(ctx, "objects[" + std::to_string(i) + "]");
            builder.Build((*objects)[i], nullptr, ctx);
        }
        builder.ReadAll();
    } catch (...) {
        // Roots built before the failing entry are destroyed as well, so a scene loads whole or
        // not at all.
        builder.Discard();
        throw;
    }
}

GameObject& BuildTemplateCopy(Builder& builder, const ObjectTemplate& source,
                              const Vector3* position, const Quaternion* rotation,
                              Transform* parent) {
    // A template built directly from JSON has no file name, so its path stands in for it in error
    // messages.
    LoadContext& ctx = builder.NewContext(source.file().empty() ? source.path() : source.file());
    // The template's own path starts the stack, so a copy of itself anywhere inside it is caught.
    ctx.templateStack().push_back(source.path());
    GameObject* root = nullptr;
    try {
        root = &builder.Build(source.root(), parent, ctx);
        // Build records parentless objects only, so a copy placed under a parent is added here for
        // ActivateAll to reach.
        if (parent) builder.roots().push_back(root->id());
        // Set after Build has applied the template root's own placement, which a null pointer
        // leaves as it is, and before ReadAll, so OnLoaded sees the final placement.
        if (position) root->transform().SetPosition(*position);
        if (rotation) root->transform().SetRotation(*rotation);
        builder.ReadAll();
    } catch (...) {
        builder.Discard();
        throw;
    }
    return *root;
}

// Removes a check's objects however the inspection ends.
class DiscardOnExit {
public:
    explicit DiscardOnExit(Builder& builder) : builder_(builder) {}
    ~DiscardOnExit() { builder_.Discard(); }
    DiscardOnExit(const DiscardOnExit&) = delete;
    DiscardOnExit& operator=(const DiscardOnExit&) = delete;

private:
    Builder& builder_;
};

std::vector<GameObject*> LiveRoots(Builder& builder) {
    std::vector<GameObject*> roots;
    for (ObjectId id : builder.roots())
        if (auto* go = static_cast<GameObject*>(ObjectTable::Find(id))) roots.push_back(go);
    return roots;
}

}  // namespace

void SceneLoader::LoadSceneObjects(World& world, const std::string& name) {
    Builder builder(world);
    BuildScene(builder, world, name);
    builder.ActivateAll();
}

// The builder and its queue end with this call, while the returned object stays in the world.
GameObject& SceneLoader::Instantiate(World& world, const ObjectTemplate& source,
                                     const Vector3* position, const Quaternion* rotation,
                                     Transform* parent) {
    Builder builder(world);
    GameObject& root = BuildTemplateCopy(builder, source, position, rotation, parent);
    builder.ActivateAll();
    return root;
}

// Builds the scene and reads its fields without activating anything. The pointers given to
// `inspect` are valid only during that call, because the objects are destroyed on return.
void SceneLoader::CheckSceneObjects(
    World& world, const std::string& name,
    const std::function<void(const std::vector<GameObject*>&)>& inspect,
    std::vector<std::string>* copied) {
    Builder builder(world);
    BuildScene(builder, world, name);
    // Declared after the builder and so destroyed before it, while the list of roots still exists.
    // A failed BuildScene has already discarded its objects, so the guard can start here.
    DiscardOnExit discard(builder);
    // Filled before `inspect` runs, so the caller has the list even if the inspection throws.
    if (copied) copied->insert(copied->end(), builder.expanded().begin(), builder.expanded().end());
    if (inspect) inspect(LiveRoots(builder));
}

void SceneLoader::CheckCopy(World& world, const ObjectTemplate& source,
                            const std::function<void(GameObject&)>& inspect,
                            std::vector<std::string>* copied) {
    Builder builder(world);
    GameObject& root = BuildTemplateCopy(builder, source, nullptr, nullptr, nullptr);
    DiscardOnExit discard(builder);
    if (copied) {
        // The expanded list holds the copies nested inside the template, so the template's own
        // path is added first.
        copied->push_back(source.path());
        copied->insert(copied->end(), builder.expanded().begin(), builder.expanded().end());
    }
    if (inspect) inspect(root);
}

}  // namespace engine
