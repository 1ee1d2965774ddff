// The navigation library's WebAssembly build, driven for the browser build's navigation backend
// (app/web/web_navigation.cpp). The library is its own module with its own memory (the page
// loads it before the game starts, see index.html): the game hands over level triangles and agent
// settings from its memory, the library builds the mesh and runs the crowd, and each frame the
// agents' states are written back into a block of the game's memory that the game allocated
// once.
//
// Each navigation backend is known by a key (its address in the game's memory).

// Agent records written back, in floats: position (3), velocity (3), state, move-request state,
// corner count, corners (4 x 3), a flag per corner (4). Keep in step with web_navigation.cpp.
var GHOST_NAV_STRIDE = 32;
var GHOST_NAV_CORNERS = 4;

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  if (typeof window === 'undefined' || !window.ghostNavigationLibrary) return;
  // A scripted run plays whole inside main, so main waits for the library. Play only waits
  // before its first step (web_main.cpp): the game starts while the library does.
  var mainWaits = !!Module.ghostScriptOptions;
  if (mainWaits) addRunDependency('navigation library');
  window.ghostNavigationLibrary.then(function (lib) {
    Module.ghostNav = ghostMakeNavigation(lib);
    if (Module.ghostTimes) Module.ghostTimes.navigation = performance.now();
    if (mainWaits) removeRunDependency('navigation library');
  }, function (e) {
    if (Module.ghostError) Module.ghostError('The navigation library did not load: ' + e);
  });
});

function ghostMakeNavigation(L) {
  var detour = new L.Detour();
  var recast = new L.Recast();
  var builder = new L.DetourNavMeshBuilder();
  var worlds = {};
  var agentParams = new L.dtCrowdAgentParams();
  var polyRef = new L.UnsignedIntRef();
  var nearestPoint = new L.Vec3();
  var overPoly = new L.BoolRef();
  var point = [0, 0, 0];
  var extents = [0, 0, 0];
  var zero = [0, 0, 0];

  // A copy of `count` values of one of the game's heaps into a new array of the library's.
  function toLibrary(ArrayClass, View, libHeap, gameHeap, ptr, count) {
    var a = new ArrayClass();
    a.resize(count);
    if (count > 0) {
      var into = new View(L[libHeap].buffer, a.getDataPointer(), count);
      var shift = View.BYTES_PER_ELEMENT === 1 ? 0 : 2;
      into.set(gameHeap.subarray(ptr >> shift, (ptr >> shift) + count));
    }
    return a;
  }

  function release(w) {
    if (w.crowd) detour.freeCrowd(w.crowd);
    if (w.query) w.query.destroy();
    if (w.navMesh) w.navMesh.destroy();
    w.crowd = w.query = w.navMesh = null;
  }

  function world(key) {
    return worlds[key] || (worlds[key] = { navMesh: null, query: null, crowd: null, view: null });
  }

  // Builds as the window build does (engine/navigation/native_navigation.cpp), step by step.
  // `p`: 16 floats, the derived build parameters then agent height, radius and climb.
  function build(key, vertsPtr, nverts, trisPtr, ntris, p) {
    var w = world(key);
    release(w);
    var f = HEAPF32.subarray(p >> 2, (p >> 2) + 16);
    var cs = f[0], ch = f[1], slope = f[2], wHeight = f[3], wClimb = f[4], wRadius = f[5];
    var maxEdge = f[6], maxError = f[7], minArea = f[8], mergeArea = f[9], nvp = f[10];
    var sampleDist = f[11], sampleError = f[12];
    var created = [];
    function fail(why) {
      for (var i = created.length - 1; i >= 0; --i) created[i]();
      return why;
    }
    var verts = toLibrary(L.FloatArray, Float32Array, 'HEAPF32', HEAPF32, vertsPtr, nverts * 3);
    var tris = toLibrary(L.IntArray, Int32Array, 'HEAP32', HEAP32, trisPtr, ntris * 3);
    var areas = new L.UnsignedCharArray();
    areas.resize(ntris);
    new Uint8Array(L.HEAPU8.buffer, areas.getDataPointer(), ntris).fill(0);
    created.push(function () { L.destroy(verts); L.destroy(tris); L.destroy(areas); });
    var ctx = new L.rcContext();
    ctx.enableLog(false);
    ctx.enableTimer(false);
    created.push(function () { L.destroy(ctx); });
    // Both results are new objects of the library's on each call (plain numbers): ours to free.
    var bounds = recast.calcBounds(verts, nverts);
    var bmin = [bounds.get_bmin(0), bounds.get_bmin(1), bounds.get_bmin(2)];
    var bmax = [bounds.get_bmax(0), bounds.get_bmax(1), bounds.get_bmax(2)];
    L.destroy(bounds);
    var grid = recast.calcGridSize(bmin, bmax, cs);
    var gridWidth = grid.get_width(), gridHeight = grid.get_height();
    L.destroy(grid);
    var solid = recast.allocHeightfield();
    created.push(function () { recast.freeHeightfield(solid); });
    if (!recast.createHeightfield(ctx, solid, gridWidth, gridHeight, bmin, bmax, cs, ch))
      return fail('out of memory for the height field');
    recast.markWalkableTriangles(ctx, slope, verts, nverts, tris, ntris, areas);
    if (!recast.rasterizeTriangles(ctx, verts, nverts, tris, areas, ntris, solid, wClimb))
      return fail('rasterising failed');
    recast.filterLowHangingWalkableObstacles(ctx, wClimb, solid);
    recast.filterLedgeSpans(ctx, wHeight, wClimb, solid);
    recast.filterWalkableLowHeightSpans(ctx, wHeight, solid);
    var compact = recast.allocCompactHeightfield();
    created.push(function () { recast.freeCompactHeightfield(compact); });
    if (!recast.buildCompactHeightfield(ctx, wHeight, wClimb, solid, compact))
      return fail('compacting failed');
    if (!recast.erodeWalkableArea(ctx, wRadius, compact)) return fail('eroding failed');
    if (!recast.buildRegionsMonotone(ctx, compact, 0, minArea, mergeArea))
      return fail('building regions failed');
    var contours = recast.allocContourSet();
    created.push(function () { recast.freeContourSet(contours); });
    if (!recast.buildContours(ctx, compact, maxError, maxEdge, contours,
                              L.RC_CONTOUR_TESS_WALL_EDGES))
      return fail('building contours failed');
    var mesh = recast.allocPolyMesh();
    created.push(function () { recast.freePolyMesh(mesh); });
    if (!recast.buildPolyMesh(ctx, contours, nvp, mesh)) return fail('building polygons failed');
    var detail = recast.allocPolyMeshDetail();
    created.push(function () { recast.freePolyMeshDetail(detail); });
    if (!recast.buildPolyMeshDetail(ctx, mesh, compact, sampleDist, sampleError, detail))
      return fail('building the detail mesh failed');
    var npolys = mesh.get_npolys();
    if (npolys === 0) return fail('no ground is wide and clear enough for an agent');
    for (var i = 0; i < npolys; ++i)
      mesh.set_flags(i, mesh.get_areas(i) === recast.WALKABLE_AREA ? 1 : 0);

    var params = new L.dtNavMeshCreateParams();
    created.push(function () { L.destroy(params); });
    builder.setPolyMeshCreateParams(params, mesh);
    builder.setPolyMeshDetailCreateParams(params, detail);
    params.set_offMeshConCount(0);
    params.set_walkableHeight(f[13]);
    params.set_walkableRadius(f[14]);
    params.set_walkableClimb(f[15]);
    for (var k = 0; k < 3; ++k) {
      params.set_bmin(k, mesh.get_bmin(k));
      params.set_bmax(k, mesh.get_bmax(k));
    }
    params.set_cs(cs);
    params.set_ch(ch);
    params.set_buildBvTree(true);
    var made = builder.createNavMeshData(params);
    if (!made.get_success()) return fail('packing the mesh failed');
    var navMesh = new L.NavMesh();
    if (!navMesh.initSolo(made.get_navMeshData())) {
      navMesh.destroy();
      return fail('loading the mesh failed');
    }
    var query = new L.NavMeshQuery();
    if (detour.statusFailed(query.init(navMesh, 2048))) {
      query.destroy();
      navMesh.destroy();
      return fail('the path query failed to start');
    }
    for (var j = created.length - 1; j >= 0; --j) created[j]();
    w.navMesh = navMesh;
    w.query = query;
    return npolys;
  }

  function fillParams(p) {
    var f = HEAPF32.subarray(p >> 2, (p >> 2) + 10);
    agentParams.set_radius(f[0]);
    agentParams.set_height(f[1]);
    agentParams.set_maxAcceleration(f[2]);
    agentParams.set_maxSpeed(f[3]);
    agentParams.set_collisionQueryRange(f[4]);
    agentParams.set_pathOptimizationRange(f[5]);
    agentParams.set_separationWeight(f[6]);
    agentParams.set_updateFlags(f[7]);
    agentParams.set_obstacleAvoidanceType(f[8]);
    agentParams.set_queryFilterType(f[9]);
    return agentParams;
  }

  // The nearest mesh point within the box of half-size (ex, ey, ez) around (x, y, z): its
  // polygon (0 for none), the point written to `out` (3 floats).
  function nearest(w, x, y, z, ex, ey, ez, out) {
    if (!w.query || !w.crowd) return 0;
    point[0] = x; point[1] = y; point[2] = z;
    extents[0] = ex; extents[1] = ey; extents[2] = ez;
    polyRef.set_value(0);
    var status = w.query.findNearestPoly(point, extents, w.crowd.getFilter(0), polyRef,
                                         nearestPoint, overPoly);
    var ref = polyRef.get_value();
    if (detour.statusFailed(status) || !ref) return 0;
    HEAPF32[(out >> 2) + 0] = nearestPoint.get_x();
    HEAPF32[(out >> 2) + 1] = nearestPoint.get_y();
    HEAPF32[(out >> 2) + 2] = nearestPoint.get_z();
    return ref;
  }

  // An agent's record at float `o` of the game's memory.
  function writeRecord(a, o) {
    if (!a.get_active()) {
      HEAPF32[o + 6] = -1;
      return;
    }
    for (var k = 0; k < 3; ++k) {
      HEAPF32[o + k] = a.get_npos(k);
      HEAPF32[o + 3 + k] = a.get_vel(k);
    }
    HEAPF32[o + 6] = a.get_state() === L.DT_CROWDAGENT_STATE_INVALID ? 0 : 1;
    var t = a.get_targetState();
    HEAPF32[o + 7] = t === L.DT_CROWDAGENT_TARGET_VALID ? 2
                   : t === L.DT_CROWDAGENT_TARGET_FAILED ? 1 : 0;
    var n = Math.min(a.get_ncorners(), GHOST_NAV_CORNERS);
    HEAPF32[o + 8] = n;
    for (var c = 0; c < n; ++c) {
      for (var m = 0; m < 3; ++m) HEAPF32[o + 9 + c * 3 + m] = a.get_cornerVerts(c * 3 + m);
      HEAPF32[o + 21 + c] = (a.get_cornerFlags(c) & L.DT_STRAIGHTPATH_END) ? 1 : 0;
    }
  }

  var api = {
    build: build,
    release: function (key) { release(world(key)); delete worlds[key]; },
    crowd: function (key, capacity, maxRadius) {
      var w = world(key);
      if (w.crowd) detour.freeCrowd(w.crowd);
      w.crowd = w.navMesh ? detour.allocCrowd() : null;
      if (w.crowd && !w.crowd.init(capacity, maxRadius, w.navMesh.getNavMesh())) {
        detour.freeCrowd(w.crowd);
        w.crowd = null;
      }
      return !!w.crowd;
    },
    // The slot of a new agent, or -1 when the crowd is full or the point is off the mesh.
    add: function (key, x, y, z, params, state) {
      var w = world(key);
      if (!w.crowd) return -1;
      point[0] = x; point[1] = y; point[2] = z;
      var idx = w.crowd.addAgent(point, fillParams(params));
      if (idx < 0) return -1;
      if (w.crowd.getAgent(idx).get_state() === L.DT_CROWDAGENT_STATE_INVALID) {
        w.crowd.removeAgent(idx);
        return -1;
      }
      writeRecord(w.crowd.getAgent(idx), (state >> 2) + idx * GHOST_NAV_STRIDE);
      return idx;
    },
    remove: function (key, idx) {
      var w = world(key);
      if (w.crowd) w.crowd.removeAgent(idx);
    },
    params: function (key, idx, params) {
      var w = world(key);
      if (w.crowd) w.crowd.updateAgentParameters(idx, fillParams(params));
    },
    // Finds the destination's mesh point (into `out`) and, when `move`, walks the agent there:
    // 0 off the mesh, 1 planned, 2 found but not accepted by the crowd.
    request: function (key, idx, x, y, z, ex, ey, ez, move, out) {
      var w = world(key);
      var ref = nearest(w, x, y, z, ex, ey, ez, out);
      if (!ref) return 0;
      if (!move) return 1;
      point[0] = HEAPF32[(out >> 2) + 0];
      point[1] = HEAPF32[(out >> 2) + 1];
      point[2] = HEAPF32[(out >> 2) + 2];
      return w.crowd.requestMoveTarget(idx, ref, point) ? 1 : 2;
    },
    halt: function (key, idx) {
      var w = world(key);
      if (!w.crowd) return;
      w.crowd.resetMoveTarget(idx);
      var a = w.crowd.getEditableAgent(idx);
      for (var i = 0; i < 3; ++i) {
        a.set_vel(i, zero[i]);
        a.set_dvel(i, zero[i]);
        a.set_nvel(i, zero[i]);
      }
    },
    sample: function (key, x, y, z, ex, ey, ez, out) {
      return nearest(world(key), x, y, z, ex, ey, ez, out) !== 0;
    },
    // Advances the crowd by dt and writes `count` slots' records at `state`.
    update: function (key, dt, state, count) {
      var w = world(key);
      if (!w.crowd) return;
      if (dt > 0) w.crowd.update(dt, null);
      for (var i = 0; i < count; ++i) {
        writeRecord(w.crowd.getAgent(i), (state >> 2) + i * GHOST_NAV_STRIDE);
      }
    }
  };
  return api;
}
