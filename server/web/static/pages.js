// The levels, a level's board and a player's profile, drawn from the API.
"use strict";

(() => {
  const { t, el, name, time, api, levelTitle, missing } = Pendula;
  const page = document.body.dataset.page;

  function runLink(row) {
    return row.watchable && row.worldDataId
      ? el("a", { className: "watch", href: `/runs/${row.worldDataId}`, text: t("page.watch") })
      : "";
  }

  function playerLink(userData) {
    return el("a", { href: `/players/${userData.objectId}` }, name(userData.name));
  }

  async function levels() {
    document.title = t("page.site_title");
    const data = await api("/api/levels");
    const holder = document.getElementById("levels");
    for (const level of data.levels) {
      const list = el("ol", { className: "top" });
      for (const row of level.top) {
        list.append(el("li", {}, playerLink(row.userData), " ", el("span", { className: "time", text: time(row.time) })));
      }
      holder.append(
        el("section", { className: "card", "data-level": String(level.level) },
          el("h2", {}, el("a", { href: `/levels/${level.level}`, text: levelTitle(level.level) })),
          el("p", { className: "muted", text: t("page.players_ranked", level.total) }),
          level.top.length ? list : el("p", { className: "muted", text: t("page.no_times") })));
    }
  }

  async function board() {
    const level = Number(location.pathname.split("/")[2]);
    const pageNumber = Math.max(1, Number(new URLSearchParams(location.search).get("page")) || 1);
    const data = await api(`/api/levels/${level}?page=${pageNumber}`);
    const title = levelTitle(level);
    document.title = `${title} · ${t("page.site_title")}`;
    document.getElementById("title").textContent = title;
    document.getElementById("count").textContent = t("page.players_ranked", data.total);
    const body = document.querySelector("#board tbody");
    for (const row of data.rows) {
      body.append(el("tr", { "data-object-id": row.userData.objectId },
        el("td", { className: "num", text: String(row.place) }),
        el("td", {}, playerLink(row.userData)),
        el("td", { className: "num", text: time(row.time) }),
        el("td", { className: "num", text: String(row.rating) }),
        el("td", {}, runLink(row))));
    }
    document.getElementById("empty").hidden = data.rows.length > 0;
    document.getElementById("pageof").textContent = t("page.page_of", data.page, data.pages);
    const prev = document.getElementById("prev");
    const next = document.getElementById("next");
    if (data.page > 1) { prev.href = `?page=${data.page - 1}`; prev.hidden = false; }
    if (data.page < data.pages) { next.href = `?page=${data.page + 1}`; next.hidden = false; }
  }

  async function player() {
    const id = location.pathname.split("/")[2];
    const data = await api(`/api/players/${id}`);
    document.title = `${data.userData.name} · ${t("page.site_title")}`;
    document.getElementById("name").append(name(data.userData.name));
    document.getElementById("rating").textContent = String(data.userData.rating);
    document.getElementById("skin").textContent = String(data.userData.skin);
    const body = document.querySelector("#best tbody");
    for (const best of data.best) {
      body.append(el("tr", {},
        el("td", {}, el("a", { href: `/levels/${best.level}`, text: levelTitle(best.level) })),
        el("td", { className: "num", text: time(best.time) }),
        el("td", { className: "num", text: String(best.place) }),
        el("td", {}, runLink(best))));
    }
    document.getElementById("empty").hidden = data.best.length > 0;
  }

  const pages = { levels, board, player };
  Pendula.ready
    .then(() => pages[page]())
    .then(() => { document.body.dataset.loaded = "yes"; })
    .catch((error) => {
      if (error.status === 404) missing();
      document.body.dataset.loaded = error.status === 404 ? "missing" : "failed";
    });
})();
