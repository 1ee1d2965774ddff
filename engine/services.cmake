# The engine services, one folder and one library (engine_<name>) each, in build order. A new
# service is added here, once: the engine_services target, the game, the native and the web
# builds all take this list.
set(GHOST_ENGINE_SERVICES tweening physics navigation model animation camera ui input render
    haptics audio analytics)
