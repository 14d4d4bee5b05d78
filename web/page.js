// The album page: the cover, then the album window with the viewer's buttons,
// page turns and tunes. Every page's data is read from its section of the
// document; nothing from the album is ever set as markup.
(function () {
    'use strict';
    var d = document;
    d.documentElement.className += ' js';

    var pageCount = 0;
    var cur = 0;          // the page shown; 0 while the cover is
    var opening = false;
    var tune = null;      // the open tune, as the viewer's alias: an audio element
    var sound = null;     // the WAV row's sound that plays
    var blocked = [];     // elements whose play waits for the first gesture
    var timer = 0;
    var auto = false;

    function el(id) { return id ? d.getElementById(id) : null; }
    function section(p) { return el('p' + p); }
    function data(p, name) { return section(p).getAttribute('data-' + name); }

    function start(audio) {
        var promise = audio.play();
        if (promise && promise.catch) {
            promise.catch(function () { if (blocked.indexOf(audio) < 0) blocked.push(audio); });
        }
    }
    // The first touch or key lets the browser start what had to wait for one.
    function gesture() {
        var waiting = blocked;
        blocked = [];
        waiting.forEach(function (audio) { if (audio === tune || audio === sound) start(audio); });
    }

    // The tune: open when closed (the page's own), then play on from where it is.
    function playmid() {
        if (!tune) {
            tune = el(data(cur, 'tune'));
            if (!tune) return;
            tune.currentTime = 0;
        }
        start(tune);
    }
    function stopmid() { if (tune) tune.pause(); }
    function unmid() {
        if (tune) { tune.pause(); tune.currentTime = 0; }
        tune = null;
    }
    function playwav() {
        unwav();
        sound = el(data(cur, 'sound'));
        if (!sound) return;
        sound.currentTime = 0;
        start(sound);
    }
    function unwav() {
        if (sound) { sound.pause(); sound.currentTime = 0; }
        sound = null;
    }

    function restartTimer() {
        clearTimeout(timer);
        timer = 0;
        if (auto && cur) timer = setTimeout(next, 1000 * parseFloat(data(cur, 'seconds') || '6'));
    }

    // how: 'next' and 'first' take the page's tune action, 'wrap' stops the
    // tune first, 'jump' (an address with #N) plays the tune heard on the page.
    function present(p, how) {
        cur = p;
        var image = el('Image1'), notice = el('notice'), text = el('Text1');
        image.style.visibility = 'hidden';
        image.removeAttribute('src');
        notice.hidden = true;
        text.textContent = '';
        if (how === 'jump') {
            var heard = el(data(p, 'heard'));
            if (tune !== heard) unmid();
            if (heard && !tune) { tune = heard; tune.currentTime = 0; start(tune); }
        } else {
            if (how === 'wrap' || data(p, 'stop')) unmid();
            if (data(p, 'start')) playmid();
        }
        var picture = el(data(p, 'picture'));
        if (picture) {
            var fit = data(p, 'fit').split(' ');
            image.style.left = fit[0] + 'px';
            image.style.top = fit[1] + 'px';
            image.style.width = fit[2] + 'px';
            image.style.height = fit[3] + 'px';
            image.src = picture.getAttribute('src');
            image.style.visibility = 'visible';
        }
        var said = section(p).querySelector('.notice');
        if (said) { notice.textContent = said.textContent; notice.hidden = false; }
        text.textContent = section(p).querySelector('.text').textContent;
        text.scrollTop = 0;
        if (auto) playwav();
        restartTimer();
    }

    function next() {
        if (!cur) return;
        var wrap = cur >= pageCount;
        unwav();
        present(wrap ? 1 : cur + 1, wrap ? 'wrap' : 'next');
    }

    function fit() {
        var win = el(cur ? 'album' : 'cover');
        var w = win.offsetWidth, h = win.offsetHeight;
        if (!w || !h) return;
        var k = Math.min(innerWidth / w, innerHeight / h);
        el('stage').style.transform = 'translate(' + (innerWidth - w * k) / 2 + 'px,' +
            (innerHeight - h * k) / 2 + 'px) scale(' + k + ')';
    }

    function hashPage() {
        var m = /^#(\d+)$/.exec(location.hash);
        var p = m ? parseInt(m[1], 10) : 0;
        return p >= 1 && p <= pageCount ? p : 0;
    }

    function openAlbum(p, how) {
        if (cur || opening) return;
        opening = true;
        el('cover').hidden = true;
        el('album').hidden = false;
        present(p, how);
        fit();
        el('Command1').focus();
    }

    function ready() {
        pageCount = parseInt(d.body.getAttribute('data-pages'), 10) || 0;
        auto = d.body.getAttribute('data-autoplay') === '1';
        el('auto').checked = auto;
        var direct = hashPage();
        if (direct) openAlbum(direct, direct === 1 ? 'first' : 'jump');
    }

    var cover = el('cover');
    function fromCover() {
        var go = function () { var p = hashPage() || 1; openAlbum(p, p === 1 ? 'first' : 'jump'); };
        if (d.readyState === 'loading') d.addEventListener('DOMContentLoaded', go);
        else go();
    }
    cover.addEventListener('dblclick', fromCover);
    cover.addEventListener('pointerup', function (e) { if (e.pointerType === 'touch') fromCover(); });
    cover.addEventListener('keydown', function (e) { if (e.key === 'Enter') fromCover(); });

    el('Command1').addEventListener('click', playmid);
    el('Command2').addEventListener('click', stopmid);
    el('Command3').addEventListener('click', playwav);
    el('Command4').addEventListener('click', unwav);
    el('Label4').addEventListener('click', next);
    el('auto').addEventListener('change', function () {
        auto = el('auto').checked;
        restartTimer();
    });

    d.addEventListener('keydown', function (e) {
        gesture();
        if (!cur || e.altKey || e.ctrlKey || e.metaKey) return;
        var tag = e.target.tagName;
        if (e.key === ' ' && (tag === 'BUTTON' || tag === 'INPUT')) return;
        if (e.key === 'ArrowRight' || e.key === 'PageDown' || e.key === ' ') {
            e.preventDefault();
            next();
        }
    });
    d.addEventListener('pointerdown', gesture);

    var touchX = 0, touchY = 0;
    var album = el('album');
    album.addEventListener('touchstart', function (e) {
        touchX = e.changedTouches[0].clientX;
        touchY = e.changedTouches[0].clientY;
    }, { passive: true });
    album.addEventListener('touchend', function (e) {
        var dx = e.changedTouches[0].clientX - touchX, dy = e.changedTouches[0].clientY - touchY;
        if (dx < -40 && Math.abs(dx) > 1.5 * Math.abs(dy)) next();
    });

    addEventListener('resize', fit);
    addEventListener('hashchange', function () {
        var p = hashPage();
        if (!p) return;
        if (!cur) { openAlbum(p, p === 1 ? 'first' : 'jump'); return; }
        unwav();
        present(p, 'jump');
    });
    fit();
    if (d.readyState === 'loading') d.addEventListener('DOMContentLoaded', ready);
    else ready();
}());
