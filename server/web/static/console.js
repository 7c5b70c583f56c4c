// The operator console: a session opened with an operator key (the cookie is the server's, HttpOnly),
// forms sent as JSON with the session's token, live figures every two seconds.
"use strict";

(() => {
  const { t, el, name, time } = Pendula;
  let csrf = sessionStorage.getItem("pendula.csrf") || "";
  let current = null;
  let timer = null;

  async function call(path, body) {
    const options = body === undefined
      ? { headers: { Accept: "application/json" } }
      : { method: "POST", headers: { "Content-Type": "application/json", "X-Console-Token": csrf }, body: JSON.stringify(body) };
    const response = await fetch(`/console/api/${path}`, options);
    const data = await response.json().catch(() => ({}));
    if (!response.ok) {
      const error = new Error(data.error || String(response.status));
      error.status = response.status;
      throw error;
    }
    return data;
  }

  const when = (ms) => new Date(ms).toISOString().replace("T", " ").slice(0, 19);

  function show(loggedIn, operator) {
    document.getElementById("login").hidden = loggedIn;
    document.getElementById("work").hidden = !loggedIn;
    if (operator) document.getElementById("operator").textContent = operator;
    clearInterval(timer);
    if (loggedIn) {
      figures();
      audit();
      timer = setInterval(figures, 2000);
    }
  }

  function failed(error) {
    if (error.status === 401) { show(false); return; }
    document.getElementById("login-error").textContent = error.message;
  }

  async function figures() {
    try {
      const data = await call("figures");
      document.getElementById("fig-channels").textContent = String(data.channels);
      document.getElementById("fig-queue").textContent = String(data.queue);
      document.getElementById("fig-p99").textContent = data.p99Seconds === null ? "∞" : `${(data.p99Seconds * 1000).toFixed(1)} ms`;
      const rates = document.getElementById("fig-rates");
      rates.replaceChildren(...Object.entries(data.perSecond).map(([id, rate]) =>
        el("div", {}, el("span", { text: id }), el("b", { text: rate.toFixed(1) }))));
    } catch (error) { failed(error); }
  }

  async function audit() {
    const data = await call("audit");
    document.querySelector("#audit tbody").replaceChildren(...data.audit.map((entry) => el("tr", {},
      el("td", { text: when(entry.atMs) }), el("td", {}, name(entry.operator)), el("td", { text: entry.action }),
      el("td", { text: entry.target }), el("td", {}, name(entry.detail)))));
  }

  async function open(objectId) {
    const data = await call(`player?id=${encodeURIComponent(objectId)}`);
    current = data.player;
    document.getElementById("player").hidden = false;
    document.getElementById("player-name").replaceChildren(name(data.player.name));
    const profile = data.profile || {};
    document.getElementById("player-facts").textContent =
      `${data.player.objectId} · ${t("page.rating")} ${data.player.rating} · ${t("console.gold")} ${profile.money || 0}` +
      ` · ${t("console.created")} ${when(data.player.createdMs)}` + (data.player.banned ? ` · ${t("console.banned")}` : "");
    document.getElementById("ban").textContent = t(data.player.banned ? "console.unban" : "console.ban");
    document.querySelector("#runs tbody").replaceChildren(...data.runs.map((run) => {
      const toggle = run.verdict === "refused" ? "" : el("button", { type: "button", className: "quiet", text: t(run.hidden ? "console.restore" : "console.hide") });
      if (toggle) toggle.addEventListener("click", () => act("hide", { worldDataId: run.worldDataId, hidden: !run.hidden }));
      return el("tr", { "data-run-id": run.worldDataId },
        el("td", { text: String(run.level) }), el("td", { className: "num", text: time(run.time) }),
        el("td", { className: "num", text: String(run.score) }),
        el("td", { text: [run.verdict === "ok" ? t("console.stands") : run.verdict === "refused" ? t("console.refused") : t("console.unchecked"),
          run.reason, run.hidden ? t("console.hidden") : ""].filter(Boolean).join(" · ") }),
        el("td", {}, el("a", { href: `/runs/${run.worldDataId}`, text: t("page.watch") })), el("td", {}, toggle));
    }));
    document.querySelector("#logins tbody").replaceChildren(...data.logins.map((login) =>
      el("tr", {}, el("td", { text: when(login.atMs) }), el("td", { text: login.address }))));
  }

  async function act(action, body) {
    try {
      await call(action, body);
      await open(current.objectId);
      await audit();
    } catch (error) { failed(error); }
  }

  Pendula.ready.then(() => {
    for (const node of document.querySelectorAll("[data-placeholder]")) node.placeholder = t(node.dataset.placeholder);
    document.getElementById("login-form").addEventListener("submit", async (event) => {
      event.preventDefault();
      const field = document.getElementById("key");
      try {
        const data = await call("session", { key: field.value });
        csrf = data.csrf;
        sessionStorage.setItem("pendula.csrf", csrf);
        field.value = "";
        document.getElementById("login-error").textContent = "";
        show(true, data.operator);
      } catch (error) {
        document.getElementById("login-error").textContent =
          t(error.status === 429 ? "console.too_many" : error.status === 401 ? "console.no_key" : "console.wrong_key");
      }
    });
    document.getElementById("logout").addEventListener("click", async () => {
      await call("logout", {}).catch(() => {});
      sessionStorage.removeItem("pendula.csrf");
      show(false);
    });
    document.getElementById("find-form").addEventListener("submit", async (event) => {
      event.preventDefault();
      try {
        const data = await call(`find?q=${encodeURIComponent(document.getElementById("query").value)}`);
        document.querySelector("#found tbody").replaceChildren(...data.players.map((player) => {
          const button = el("button", { type: "button", className: "quiet", text: t("console.open") });
          button.addEventListener("click", () => open(player.objectId).catch(failed));
          return el("tr", { "data-object-id": player.objectId }, el("td", {}, name(player.name)),
            el("td", { text: player.objectId }), el("td", { className: "num", text: String(player.rating) }),
            el("td", { text: player.banned ? t("console.banned") : "" }), el("td", {}, button));
        }));
      } catch (error) { failed(error); }
    });
    document.getElementById("ban-form").addEventListener("submit", (event) => {
      event.preventDefault();
      act("ban", { objectId: current.objectId, banned: !current.banned, reason: document.getElementById("ban-reason").value });
    });
    // A session of this tab may still be open.
    if (csrf) call("figures").then((data) => show(true, data.operator)).catch(() => show(false));
    document.body.dataset.loaded = "yes";
  });
})();
