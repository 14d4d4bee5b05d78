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
    var scale = 1;        // of the window on the browser window
    // The page's picture, decoded when the page is shown and let go when it is
    // left: an ImageBitmap. (An img keeps every picture it showed decoded in
    // the browser's cache, sixty times the size of its JPEG.)
    var picture = null;
    var shown = 0;        // counts the pages shown: a late decode for a page left is dropped

    function el(id) { return id ? d.getElementById(id) : null; }
    function section(p) { return el('p' + p); }
    function data(p, name) { return section(p).getAttribute('data-' + name); }

    // Audio elements hold their media as a data address in data-src and get it
    // as their source only while in use: a browser keeps a player, its buffers
    // and the decoded address for every element with a source.
    function start(audio) {
        if (!audio.getAttribute('src')) audio.src = audio.getAttribute('data-src');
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
    function release(audio) {
        audio.pause();
        if (!audio.getAttribute('src')) return;
        audio.removeAttribute('src');
        audio.load();
    }
    function stopmid() { if (tune) tune.pause(); }
    function unmid() {
        if (tune) release(tune);
        tune = null;
    }
    function playwav() {
        unwav();
        sound = el(data(cur, 'sound'));
        if (sound) start(sound);
    }
    function unwav() {
        if (sound) release(sound);
        sound = null;
    }

    function bytesOf(address) {
        var text = atob(address.slice(address.indexOf(',') + 1));
        var bytes = new Uint8Array(text.length);
        for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
        return bytes;
    }
    function dropPicture() {
        if (picture && picture.close) picture.close();
        picture = null;
    }
    // The picture drawn at the device pixels its place on the screen has (at
    // most the picture's own), smoothed as the viewer scales it.
    function drawPicture() {
        var image = el('Image1');
        if (!picture) return;
        var k = scale * (window.devicePixelRatio || 1);
        var w = Math.max(1, Math.min(picture.width, Math.round(parseFloat(image.style.width) * k)));
        var h = Math.max(1, Math.min(picture.height, Math.round(parseFloat(image.style.height) * k)));
        if (image.width !== w || image.height !== h) { image.width = w; image.height = h; }
        var g = image.getContext('2d');
        g.imageSmoothingEnabled = true;
        g.imageSmoothingQuality = 'high';
        g.drawImage(picture, 0, 0, w, h);
        image.style.visibility = 'visible';
    }
    function showPicture(source) {
        var which = shown;
        createImageBitmap(new Blob([bytesOf(source.getAttribute('src'))], { type: 'image/jpeg' }))
            .then(function (bitmap) {
                if (which !== shown) { if (bitmap.close) bitmap.close(); return; }
                picture = bitmap;
                drawPicture();
            }, function () {});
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
        ++shown;
        var image = el('Image1'), notice = el('notice'), text = el('Text1');
        image.style.visibility = 'hidden';
        dropPicture();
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
        var source = el(data(p, 'picture'));
        if (source) {
            var fit = data(p, 'fit').split(' ');
            image.style.left = fit[0] + 'px';
            image.style.top = fit[1] + 'px';
            image.style.width = fit[2] + 'px';
            image.style.height = fit[3] + 'px';
            showPicture(source);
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
        if (k !== scale) { scale = k; drawPicture(); }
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
