/*
 * Ties the strings that level data uses to C++ types and enumeration values, through the engine's
 * global type registry. RegisterTweenTypes does the work once per process: first the enumerations
 * of the engine's tweening library, then the selective vectors and the tween assets, and last the
 * types that belong with DOTweener. Each base declared in the game is registered ahead of the
 * types derived from it. The strings are part of the data format, so renaming one breaks data that
 * still spells it the old way.
 */
#include "game/tween/tween_types.h"

#include "engine/data/reflection.h"
#include "game/tween/do_tweener.h"
#include "game/tween/selective_vector.h"
#include "game/tween/tween.h"

namespace {

using namespace Tolvane::Tween;
using Tolvane::General::SelectiveVector2;
using Tolvane::General::SelectiveVector3;
using Tolvane::General::ToType;

// Covers the enumerations that come from engine::tween rather than from the game. The defaults
// that Tween and its kinds give such fields all have a name here, for example Unset for Ease,
// Restart for LoopType and Fast for RotateMode, so data can spell a default out as well as leave
// it out.
void RegisterLibraryEnums(engine::TypeRegistry& r) {
    // The pairs are written by hand, so an enumerator added to the library has no name in data
    // until it gets a pair here.
    r.RegisterEnum<EaseCurve>(
        "EaseCurve",
        {{"Unset", EaseCurve::Unset},           {"Linear", EaseCurve::Linear},
         {"InSine", EaseCurve::InSine},         {"OutSine", EaseCurve::OutSine},
         {"InOutSine", EaseCurve::InOutSine},   {"InQuad", EaseCurve::InQuad},
         {"OutQuad", EaseCurve::OutQuad},       {"InOutQuad", EaseCurve::InOutQuad},
         {"InCubic", EaseCurve::InCubic},       {"OutCubic", EaseCurve::OutCubic},
         {"InOutCubic", EaseCurve::InOutCubic}, {"InQuart", EaseCurve::InQuart},
         {"OutQuart", EaseCurve::OutQuart},     {"InOutQuart", EaseCurve::InOutQuart},
         {"InQuint", EaseCurve::InQuint},       {"OutQuint", EaseCurve::OutQuint},
         {"InOutQuint", EaseCurve::InOutQuint}, {"InExpo", EaseCurve::InExpo},
         {"OutExpo", EaseCurve::OutExpo},       {"InOutExpo", EaseCurve::InOutExpo},
         {"InCirc", EaseCurve::InCirc},         {"OutCirc", EaseCurve::OutCirc},
         {"InOutCirc", EaseCurve::InOutCirc},   {"InElastic", EaseCurve::InElastic},
         {"OutElastic", EaseCurve::OutElastic}, {"InOutElastic", EaseCurve::InOutElastic},
         {"InBack", EaseCurve::InBack},         {"OutBack", EaseCurve::OutBack},
         {"InOutBack", EaseCurve::InOutBack},   {"InBounce", EaseCurve::InBounce},
         {"OutBounce", EaseCurve::OutBounce},   {"InOutBounce", EaseCurve::InOutBounce},
         {"Flash", EaseCurve::Flash},           {"InFlash", EaseCurve::InFlash},
         {"OutFlash", EaseCurve::OutFlash},     {"InOutFlash", EaseCurve::InOutFlash}});
    r.RegisterEnum<LoopMode>("LoopMode", {{"Restart", LoopMode::Restart},
                                          {"Yoyo", LoopMode::Yoyo},
                                          {"Incremental", LoopMode::Incremental}});
    r.RegisterEnum<PathShape>("PathShape", {{"Linear", PathShape::Linear},
                                            {"CatmullRom", PathShape::CatmullRom},
                                            {"CubicBezier", PathShape::CubicBezier}});
    r.RegisterEnum<PathPlaneMode>("PathPlaneMode",
                                  {{"Ignore", PathPlaneMode::Ignore},
                                   {"Full3D", PathPlaneMode::Full3D},
                                   {"TopDown2D", PathPlaneMode::TopDown2D},
                                   {"Sidescroller2D", PathPlaneMode::Sidescroller2D}});
    r.RegisterEnum<RotationMode>("RotationMode", {{"Fast", RotationMode::Fast},
                                                  {"FastBeyond360", RotationMode::FastBeyond360},
                                                  {"WorldAxisAdd", RotationMode::WorldAxisAdd},
                                                  {"LocalAxisAdd", RotationMode::LocalAxisAdd}});
    r.RegisterEnum<LookAxisLock>("LookAxisLock", {{"None", LookAxisLock::None},
                                                  {"X", LookAxisLock::X},
                                                  {"Y", LookAxisLock::Y},
                                                  {"Z", LookAxisLock::Z},
                                                  {"W", LookAxisLock::W}});
}

}  // namespace

// The flag makes repeated calls harmless to the registry: only the first one registers, so several
// callers can ask for these types without agreeing on who goes first. It is a plain bool with no
// lock, so calls must not overlap on different threads.
void RegisterTweenTypes() {
    static bool done = false;
    if (done) return;
    // Set before the work, so a call made while registration is still running returns at once. It
    // also means that a registration that throws is not tried again by a later call.
    done = true;
    engine::TypeRegistry& r = engine::TypeRegistry::Global();
    RegisterLibraryEnums(r);

    r.RegisterEnum<ToType>("ToType",
                           {{"ToX", ToType::ToX}, {"ToY", ToType::ToY}, {"ToZ", ToType::ToZ}});
    // Field types of the assets below: the anchor and size kinds hold a SelectiveVector2, while
    // the jump, move, rotate and scale kinds hold a SelectiveVector3.
    r.Register<SelectiveVector2>("SelectiveVector2");
    r.Register<SelectiveVector3>("SelectiveVector3");

    r.RegisterEnum<DOType>(
        "DOType",
        {{"Default", DOType::Default}, {"Punch", DOType::Punch}, {"Shake", DOType::Shake}});
    // Tween cannot be created itself, because GetTween is pure virtual. It is registered as the
    // common base that the kinds below name. A new kind needs its own line here besides its class,
    // with Tween as the second argument.
    r.Register<Tween, engine::Asset>("Tween");
    r.Register<DOAnchorMover, Tween>("DOAnchorMover");
    r.Register<DOSizeDelta, Tween>("DOSizeDelta");
    r.Register<DOJumper, Tween>("DOJumper");
    r.Register<DOLookAt, Tween>("DOLookAt");
    r.Register<DOMover, Tween>("DOMover");
    r.Register<DOPather, Tween>("DOPather");
    r.Register<DORotator, Tween>("DORotator");
    r.Register<DOScaler, Tween>("DOScaler");

    r.RegisterEnum<PlayOptions>("PlayOptions", {{"DontPlay", PlayOptions::DontPlay},
                                                {"PlayOnEnabled", PlayOptions::PlayOnEnabled},
                                                {"PlayOnAwake", PlayOptions::PlayOnAwake},
                                                {"PlayOnStart", PlayOptions::PlayOnStart}});
    r.RegisterEnum<KillOptions>(
        "KillOptions", {{"Default", KillOptions::Default},
                        {"KillDontComplete", KillOptions::KillDontComplete},
                        {"KillComplete", KillOptions::KillComplete},
                        {"CompleteWithoutCallbacks", KillOptions::CompleteWithoutCallbacks},
                        {"CompleteWithCallbacks", KillOptions::CompleteWithCallbacks}});
    r.RegisterEnum<TweenType>("TweenType", {{"Append", TweenType::Append},
                                            {"Join", TweenType::Join},
                                            {"Insert", TweenType::Insert},
                                            {"AppendCallback", TweenType::AppendCallback},
                                            {"InsertCallback", TweenType::InsertCallback}});
    // DOer has no registered base, and TweenDOer and SequenceDOer both build on it.
    // SequenceTweenData stands alone. DOTweener is the one component of the group, so it hangs off
    // engine::Behaviour instead of engine::Asset.
    r.Register<DOer>("DOer");
    r.Register<TweenDOer, DOer>("TweenDOer");
    r.Register<SequenceTweenData>("SequenceTweenData");
    r.Register<SequenceDOer, DOer>("SequenceDOer");
    r.Register<DOTweener, engine::Behaviour>("DOTweener");
}
