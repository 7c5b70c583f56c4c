// The run viewer: the level drawn from the scene the server ships (walls, anchors, portals, catapults,
// stars, the finish ring) and the run replayed on it from its stamps (the racer, its rope, the star it
// carries, its points), with play/pause, a scrubber, the speed and a link to share.
"use strict";

(() => {
  const { t, el, name, time, api, levelTitle, missing } = Pendula;
  const RELEASE_Y = -1000;

  // --- The scene: RUBE's exported JSON, floats as numbers or 8 hex digits (the bits of a 32-bit float).
  const bits = new DataView(new ArrayBuffer(4));
  function num(value) {
    if (typeof value === "number") return value;
    if (typeof value === "string" && /^[0-9a-fA-F]{8}$/.test(value)) {
      bits.setUint32(0, parseInt(value, 16));
      return bits.getFloat32(0);
    }
    return 0;
  }
  const vec = (v) => (v && typeof v === "object" ? { x: num(v.x), y: num(v.y) } : { x: 0, y: 0 });
  const points = (v) => (v && Array.isArray(v.x) && Array.isArray(v.y) && v.x.length === v.y.length
    ? v.x.map((x, i) => ({ x: num(x), y: num(v.y[i]) })) : []);

  function property(list, key) {
    for (const item of list || []) if (item.name === key && "float" in item) return num(item.float);
    return 0;
  }

  // Every fixture as world-space shapes, sorted by what it is for the drawing.
  function readScene(scene) {
    const level = {
      width: property(scene.customProperties, "levelWidth") || 12.8,
      height: property(scene.customProperties, "levelHeight") || 19.2,
      solids: [], pads: [], portals: [], anchors: [], stars: {}, rings: [],
    };
    for (const body of scene.body || []) {
      const at = vec(body.position);
      const angle = num(body.angle);
      const c = Math.cos(angle), s = Math.sin(angle);
      const world = (p) => ({ x: at.x + c * p.x - s * p.y, y: at.y + s * p.x + c * p.y });
      const bodyName = String(body.name || "");
      if (/^target_\d+$/.test(bodyName)) level.anchors.push(at);
      for (const fixture of body.fixture || []) {
        const fixtureName = String(fixture.name || "");
        if (fixture.circle) {
          const circle = { center: world(vec(fixture.circle.center)), radius: num(fixture.circle.radius), name: fixtureName };
          if (fixtureName.startsWith("portal")) level.portals.push(circle);
          else if (/^star_\d+_[AB]$/.test(fixtureName)) level.stars[fixtureName] = circle.center;
          else if (fixtureName === "finish" || fixtureName === "score" || fixtureName.startsWith("gate")) level.rings.push(circle);
        } else {
          const outline = points((fixture.polygon || fixture.chain || {}).vertices).map(world);
          if (outline.length < 2) continue;
          if (fixtureName.startsWith("catapult")) level.pads.push(outline);
          else if (!fixture.sensor) level.solids.push(outline);
        }
      }
    }
    return level;
  }

  // --- The run: the recorded run's JSON text, each kind of stamp a flat array of fixed-size groups.
  function groups(list, size) {
    const out = [];
    if (!Array.isArray(list)) return out;
    for (let i = 0; i + size <= list.length; i += size) out.push(list.slice(i, i + size));
    return out;
  }

  function readRun(run, timeMs) {
    const states = groups(run.stateStamps, 6);
    const ropes = groups(run.ropeStamps, 5);
    const stars = groups(run.starStamps, 3).map(([time, type, starName]) => ({ time: num(time), type, name: String(starName) }));
    const times = Float64Array.from(states, (s) => s[0]);
    const last = Math.max(times.length ? times[times.length - 1] : 0, ...stars.map((s) => s.time), timeMs / 1000);
    return { states, times, ropes, stars, duration: Math.min(Math.max(last, 0.1), 182) };
  }

  // The last index whose time is at most `at` (-1 before the first).
  function before(times, at) {
    let lo = 0, hi = times.length - 1, found = -1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (times[mid] <= at) { found = mid; lo = mid + 1; } else hi = mid - 1;
    }
    return found;
  }

  function racerAt(run, at) {
    if (!run.states.length) return null;
    const i = before(run.times, at);
    if (i < 0) return { x: run.states[0][1], y: run.states[0][2] };
    if (i >= run.states.length - 1) return { x: run.states[i][1], y: run.states[i][2] };
    const a = run.states[i], b = run.states[i + 1];
    const span = b[0] - a[0];
    const k = span > 0 ? (at - a[0]) / span : 0;
    return { x: a[1] + (b[1] - a[1]) * k, y: a[2] + (b[2] - a[2]) * k };
  }

  function ropeAt(run, at) {
    let rope = null;
    for (const stamp of run.ropes) {
      if (stamp[0] > at) break;
      rope = stamp[2] === RELEASE_Y ? null : { x: stamp[3], y: stamp[4] };
    }
    return rope;
  }

  function starsAt(run, at) {
    const shown = new Set();
    let carried = null, score = 0;
    for (const stamp of run.stars) {
      if (stamp.time > at) break;
      if (stamp.type === 0) shown.add(stamp.name);
      else if (stamp.type === 1) { shown.delete(stamp.name); carried = stamp.name; }
      else if (stamp.type === 2) { carried = null; score += 1; }
    }
    return { shown, carried, score };
  }

  // --- Drawing.
  const colours = {
    sky: "#10162b", wall: "#5a6a8c", wallEdge: "#8da0c8", anchor: "#cfd8ff", portal: "#b06cff",
    pad: "#ff9d4d", ring: "#ffd34d", star: "#ffd34d", racer: "#ff5f7a", rope: "#e8ecff",
  };

  function starPath(ctx, x, y, radius) {
    ctx.beginPath();
    for (let i = 0; i < 10; i += 1) {
      const r = i % 2 ? radius * 0.45 : radius;
      const a = -Math.PI / 2 + (i * Math.PI) / 5;
      ctx.lineTo(x + r * Math.cos(a), y + r * Math.sin(a));
    }
    ctx.closePath();
  }

  function makeDrawer(canvas, level) {
    const ctx = canvas.getContext("2d");
    const backdrop = document.createElement("canvas");
    let scale = 1, ratio = 1;
    const X = (x) => (x + level.width / 2) * scale;
    const Y = (y) => (level.height - y) * scale;

    function polygon(c, outline) {
      c.beginPath();
      outline.forEach((p, i) => (i ? c.lineTo(X(p.x), Y(p.y)) : c.moveTo(X(p.x), Y(p.y))));
      c.closePath();
    }

    // The level does not change: it is drawn once per size onto a canvas of its own.
    function drawBackdrop() {
      backdrop.width = canvas.width;
      backdrop.height = canvas.height;
      const c = backdrop.getContext("2d");
      // Opaque to the last device pixel, so that each frame covers the one before entirely.
      c.fillStyle = colours.sky;
      c.fillRect(0, 0, backdrop.width, backdrop.height);
      c.setTransform(ratio, 0, 0, ratio, 0, 0);
      c.fillStyle = colours.wall;
      c.strokeStyle = colours.wallEdge;
      c.lineWidth = 1;
      for (const outline of level.solids) { polygon(c, outline); c.fill(); c.stroke(); }
      c.fillStyle = colours.pad;
      for (const outline of level.pads) { polygon(c, outline); c.fill(); }
      c.strokeStyle = colours.portal;
      c.lineWidth = Math.max(2, scale * 0.08);
      for (const portal of level.portals) {
        c.beginPath(); c.arc(X(portal.center.x), Y(portal.center.y), portal.radius * scale, 0, 2 * Math.PI); c.stroke();
      }
      for (const ring of level.rings) {
        c.strokeStyle = colours.ring;
        c.setLineDash(ring.name.startsWith("gate") ? [4, 6] : []);
        c.lineWidth = ring.name === "finish" ? Math.max(2, scale * 0.12) : 1;
        c.beginPath(); c.arc(X(ring.center.x), Y(ring.center.y), ring.radius * scale, 0, 2 * Math.PI); c.stroke();
      }
      c.setLineDash([]);
      c.fillStyle = colours.anchor;
      for (const anchor of level.anchors) {
        c.beginPath(); c.arc(X(anchor.x), Y(anchor.y), Math.max(2, scale * 0.1), 0, 2 * Math.PI); c.fill();
      }
    }

    function resize(cssWidth) {
      ratio = window.devicePixelRatio || 1;
      scale = cssWidth / level.width;
      const cssHeight = level.height * scale;
      canvas.style.width = `${cssWidth}px`;
      canvas.style.height = `${cssHeight}px`;
      canvas.width = Math.round(cssWidth * ratio);
      canvas.height = Math.round(cssHeight * ratio);
      drawBackdrop();
    }

    function draw(run, at) {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.drawImage(backdrop, 0, 0);
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      const stars = starsAt(run, at);
      ctx.fillStyle = colours.star;
      for (const starName of stars.shown) {
        const p = level.stars[starName];
        if (p) { starPath(ctx, X(p.x), Y(p.y), scale * 0.3); ctx.fill(); }
      }
      const racer = racerAt(run, at);
      if (!racer) return stars.score;
      const rope = ropeAt(run, at);
      if (rope) {
        ctx.strokeStyle = colours.rope;
        ctx.lineWidth = Math.max(1.5, scale * 0.04);
        ctx.beginPath(); ctx.moveTo(X(racer.x), Y(racer.y)); ctx.lineTo(X(rope.x), Y(rope.y)); ctx.stroke();
      }
      ctx.fillStyle = colours.racer;
      ctx.beginPath(); ctx.arc(X(racer.x), Y(racer.y), Math.max(4, scale * 0.2), 0, 2 * Math.PI); ctx.fill();
      if (stars.carried) {
        ctx.fillStyle = colours.star;
        starPath(ctx, X(racer.x), Y(racer.y) - scale * 0.35, scale * 0.18); ctx.fill();
      }
      return stars.score;
    }

    return { resize, draw };
  }

  // --- The page.
  async function start() {
    const id = location.pathname.split("/")[2];
    const data = await api(`/api/runs/${id}`);
    const scene = await api(`/api/levels/${data.level}/scene`);
    const level = readScene(scene);
    const run = readRun(data.run, data.time);
    const title = levelTitle(data.level);
    document.title = `${title} · ${data.userData.name} · ${t("page.site_title")}`;
    document.getElementById("title").textContent = title;
    const player = document.getElementById("player");
    player.href = `/players/${data.userData.objectId}`;
    player.append(name(data.userData.name));

    const canvas = document.getElementById("scene");
    const play = document.getElementById("play");
    const scrub = document.getElementById("scrub");
    const clock = document.getElementById("clock");
    const speed = document.getElementById("speed");
    const result = document.getElementById("result");
    const drawer = makeDrawer(canvas, level);
    scrub.max = run.duration.toFixed(2);

    const asked = Number(new URLSearchParams(location.search).get("t"));
    const state = {
      runId: data.worldDataId, level: data.level, duration: run.duration,
      time: Number.isFinite(asked) && asked > 0 ? Math.min(asked, run.duration) : 0,
      playing: !(asked > 0), frames: [], intervals: [], draws: 0,
    };
    window.pendulaViewer = state;

    function render() {
      const began = performance.now();
      const score = drawer.draw(run, state.time);
      state.frames.push(performance.now() - began);
      if (state.frames.length > 2000) state.frames.shift();
      state.draws += 1;
      scrub.value = state.time.toFixed(2);
      clock.textContent = `${state.time.toFixed(1)} / ${run.duration.toFixed(1)}`;
      result.textContent = `${t("page.score")}: ${score} · ${t("page.time")}: ${time(data.time)}`;
      play.textContent = t(state.playing ? "page.pause" : "page.play");
    }

    function fit() {
      const stage = document.getElementById("stage");
      const room = Math.max(200, window.innerHeight - 200);
      const width = Math.floor(Math.min(stage.clientWidth, (room * level.width) / level.height));
      drawer.resize(Math.max(120, width));
      render();
    }

    let last = null;
    function frame(now) {
      if (last !== null) {
        state.intervals.push(now - last);
        if (state.intervals.length > 2000) state.intervals.shift();
      }
      const dt = last === null ? 0 : Math.min(0.1, (now - last) / 1000);
      last = now;
      if (state.playing) {
        state.time = Math.min(run.duration, state.time + dt * Number(speed.value));
        if (state.time >= run.duration) state.playing = false;
        render();
      }
      requestAnimationFrame(frame);
    }

    play.addEventListener("click", () => {
      if (!state.playing && state.time >= run.duration) state.time = 0;
      state.playing = !state.playing;
      render();
    });
    scrub.addEventListener("input", () => { state.time = Number(scrub.value); render(); });
    document.getElementById("share").addEventListener("click", () => {
      const link = `${location.origin}/runs/${state.runId}?t=${state.time.toFixed(1)}`;
      const field = document.getElementById("link");
      field.value = link;
      field.select();
      if (navigator.clipboard) navigator.clipboard.writeText(link).catch(() => {});
    });
    window.addEventListener("resize", fit);
    fit();
    requestAnimationFrame(frame);
  }

  Pendula.ready
    .then(start)
    .then(() => { document.body.dataset.loaded = "yes"; })
    .catch((error) => {
      if (error.status === 404) missing();
      document.body.dataset.loaded = error.status === 404 ? "missing" : "failed";
    });
})();
