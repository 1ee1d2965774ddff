# The render comparison's scene: a 30 x 30 floor, N lit capsules in rows of 20, four boxes, a
# sky and one directional light, seen from above and behind as our bench scene is. After the
# warm-up frames it times rendered frames by the wall clock for about --seconds (10 frames at
# least) and prints the mean, as our side does.
extends SceneTree

const WARMUP = 10
const MIN_FRAMES = 10

var count = 100
var seconds = 2.0
var frame = 0
var started = 0
var triangles = 0
var screenshot = ""  # the last frame, to compare the two scenes by eye


func _init():
	for a in OS.get_cmdline_args():
		if a.begins_with("--capsules="):
			count = int(a.substr(11))
		elif a.begins_with("--seconds="):
			seconds = float(a.substr(10))
		elif a.begins_with("--screenshot="):
			screenshot = a.substr(13)
	OS.vsync_enabled = false
	var env = Environment.new()
	env.background_mode = Environment.BG_SKY
	var sky = ProceduralSky.new()
	sky.radiance_size = Sky.RADIANCE_SIZE_64  # built once at start-up; keeps the run short
	env.background_sky = sky
	var world_env = WorldEnvironment.new()
	world_env.environment = env
	root.add_child(world_env)

	# Ours looks along +z; the peer's cameras look along -z, so z is mirrored.
	var camera = Camera.new()
	camera.translation = Vector3(0, 14, 22)
	camera.rotation_degrees = Vector3(-35, 0, 0)
	camera.fov = 60
	root.add_child(camera)
	camera.current = true

	var sun = DirectionalLight.new()
	sun.rotation_degrees = Vector3(-50, 30, 0)
	root.add_child(sun)

	var floor_mesh = PlaneMesh.new()
	floor_mesh.size = Vector2(30, 30)
	_add(floor_mesh, Vector3(0, 0, 0), Color(0.3, 0.5, 0.8))

	var capsule = CapsuleMesh.new()
	capsule.radius = 0.3
	capsule.mid_height = 0.4
	capsule.radial_segments = 24
	capsule.rings = 4  # 720 triangles, near our nearest capsule's 768
	for i in range(count):
		var x = (i % 20) * 1.5 - 14
		var z = -((i / 20) * 1.5 - 10)
		var node = _add(capsule, Vector3(x, 0.5, z), Color(0.8, 0.4, 0.3))
		node.rotation_degrees = Vector3(90, 0, 0)  # the peer's capsule mesh lies along z

	var box = CubeMesh.new()
	box.size = Vector3(1, 1, 1)
	for p in [Vector3(-3, 0.5, 13), Vector3(3, 0.5, 13), Vector3(-6, 0.5, -13), Vector3(6, 0.5, -13)]:
		_add(box, p, Color(0.6, 0.6, 0.6))


func _add(mesh, at, color):
	var material = SpatialMaterial.new()
	material.albedo_color = color
	var node = MeshInstance.new()
	node.mesh = mesh
	node.material_override = material
	node.translation = at
	root.add_child(node)
	var arrays = mesh.surface_get_arrays(0)
	triangles += arrays[Mesh.ARRAY_INDEX].size() / 3
	return node


func _idle(_delta):
	frame += 1
	if frame == WARMUP:
		started = OS.get_ticks_usec()
	elif frame > WARMUP:
		var measured = frame - WARMUP
		var elapsed = float(OS.get_ticks_usec() - started)
		if measured < MIN_FRAMES or elapsed < seconds * 1e6:
			return false
		var ms = elapsed / measured / 1000.0
		var size = OS.window_size
		print("RENDER side=peer capsules=%d size=%dx%d frames=%d ms_per_frame=%.3f triangles=%d" % [
			count, size.x, size.y, measured, ms, triangles])
		if screenshot != "":
			var image = root.get_texture().get_data()
			image.flip_y()
			image.save_png(screenshot)
		quit()
	return false
