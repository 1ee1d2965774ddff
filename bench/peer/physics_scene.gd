# The stress level's physics load: 1,000 trigger areas and 200 static boxes over an 80 x 80
# square, with N standing capsule bodies walking circles through them (--still: standing still).
# Run headless at a fixed 60 frames a second; after a warm-up second it prints the mean wall
# time of a frame and the physics backend the project chose.
extends SceneTree

const AREAS = 1000
const STATICS = 200
const SIDE = 80.0
const WARMUP = 60

var movers = []
var centres = []
var count = 10
var measure = 600
var frame = 0
var started = 0
var enters = 0
var still = false


func _init():
	if "--list-backends" in OS.get_cmdline_args():
		# The physics backends the project setting offers, so the bench can run each by name.
		for p in ProjectSettings.get_property_list():
			if p["name"] == "physics/3d/physics_engine":
				print("BACKENDS " + p["hint_string"])
		quit()
		return
	for a in OS.get_cmdline_args():
		if a.begins_with("--movers="):
			count = int(a.substr(9))
		elif a.begins_with("--frames="):
			measure = int(a.substr(9))
		elif a == "--still":
			still = true
	var rng = RandomNumberGenerator.new()
	rng.seed = 3
	for i in range(AREAS):
		var area = Area.new()
		var sphere = SphereShape.new()
		sphere.radius = 1.0
		area.add_child(_shape(sphere))
		area.translation = Vector3(rng.randf_range(0, SIDE), 1, rng.randf_range(0, SIDE))
		area.connect("body_entered", self, "_entered")
		root.add_child(area)
	for i in range(STATICS):
		var body = StaticBody.new()
		var box = BoxShape.new()
		box.extents = Vector3(0.5, 1, 0.5)
		body.add_child(_shape(box))
		body.translation = Vector3(rng.randf_range(0, SIDE), 1, rng.randf_range(0, SIDE))
		root.add_child(body)
	for i in range(count):
		var mover = KinematicBody.new()
		var capsule = CapsuleShape.new()
		capsule.radius = 0.4
		capsule.height = 1.0
		var node = _shape(capsule)
		node.rotation_degrees = Vector3(90, 0, 0)  # the peer's capsules lie along z; ours stand
		mover.add_child(node)
		root.add_child(mover)
		movers.append(mover)
		centres.append(Vector3(rng.randf_range(10, SIDE - 10), 1, rng.randf_range(10, SIDE - 10)))


func _shape(shape):
	var node = CollisionShape.new()
	node.shape = shape
	return node


func _entered(_body):
	enters += 1


func _iteration(_delta):
	frame += 1
	var t = frame / 60.0
	for i in range(movers.size()):
		var a = 0.0 if still else t * 0.5 + i
		if still and frame > 1:
			continue
		movers[i].translation = centres[i] + Vector3(cos(a) * 8.0, 0, sin(a) * 8.0)
	if frame == WARMUP:
		started = OS.get_ticks_usec()
	elif frame == WARMUP + measure:
		var us = float(OS.get_ticks_usec() - started) / measure
		var backend = ProjectSettings.get_setting("physics/3d/physics_engine")
		print("PEER movers=%d still=%d backend=%s frames=%d us_per_frame=%.2f enters=%d" % [
			count, 1 if still else 0, backend, measure, us, enters])
		quit()
	return false
