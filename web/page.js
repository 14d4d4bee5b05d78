// The album page: the cover, then the album window with the viewer's buttons,
// page turns and tunes. Every page's data is read from its section of the
// document; nothing from the album is ever set as markup. The names of the
// elements and attributes, the captions and the times are the export's, read
// from its contract block.
(function () {
    'use strict';
    var d = document;
    d.documentElement.className += ' js';
    var contract = JSON.parse(d.getElementById('contract').textContent);
    var ID = contract.id, DATA = contract.data, SAID = contract.caption;
    var swipeReach = parseFloat(contract.touch.swipe);
    var swipeSlant = parseFloat(contract.touch.swipeSlant);
    var doubleTapMs = parseFloat(contract.touch.doubleTapMs);
    var doubleTapPx = parseFloat(contract.touch.doubleTapPx);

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
    function section(p) { return el(ID.page + p); }
    function data(p, name) { return section(p).getAttribute('data-' + DATA[name]); }

    // Each medium is stored once, as the source of its player for a reader
    // without script (inert text here). Audio elements get it as their source
    // only while in use: a browser keeps a player, its buffers and the decoded
    // address for every element with a source.
    function addressOf(audio) {
        var player = el(ID.source + audio.id);
        var m = player && /\ssrc=\x22([^\x22]*)\x22/.exec(player.textContent); // \x22: "
        return m ? m[1] : '';
    }
    function unblock(audio) {
        var at = blocked.indexOf(audio);
        if (at >= 0) blocked.splice(at, 1);
    }
    function start(audio) {
        if (!audio.getAttribute('src')) audio.src = addressOf(audio);
        var promise = audio.play();
        if (promise && promise.catch) {
            promise.catch(function (e) {
                // Only a start the browser held back for a gesture waits for
                // one; a pause before the start came (停止) ends it.
                if (!e || e.name !== 'NotAllowedError') return;
                if ((audio === tune || audio === sound) && blocked.indexOf(audio) < 0)
                    blocked.push(audio);
            });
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
        unblock(audio);
        audio.pause();
        if (!audio.getAttribute('src')) return;
        audio.removeAttribute('src');
        audio.load();
    }
    function stopmid() {
        if (!tune) return;
        unblock(tune);
        tune.pause();
    }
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
        var image = el(ID.Image1);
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
        if (auto && cur) {
            var seconds = parseFloat(data(cur, 'seconds') || contract.time.pageSeconds);
            timer = setTimeout(next, 1000 * seconds);
        }
    }

    // how: 'next' and 'first' take the page's tune action, 'wrap' the action
    // the album gives page 1 reached from the last page, 'jump' (an address
    // with #N) plays the tune heard on the page.
    function present(p, how) {
        cur = p;
        ++shown;
        var image = el(ID.Image1), notice = el(ID.notice), text = el(ID.Text1);
        image.style.visibility = 'hidden';
        image.setAttribute('aria-hidden', 'true');
        dropPicture();
        notice.hidden = true;
        text.textContent = '';
        if (how === 'jump') {
            var heard = el(data(p, 'heard'));
            if (tune !== heard) unmid();
            if (heard && !tune) { tune = heard; tune.currentTime = 0; start(tune); }
        } else {
            var wrap = how === 'wrap';
            if (data(p, wrap ? 'wrapStop' : 'stop')) unmid();
            if (data(p, wrap ? 'wrapStart' : 'start')) playmid();
        }
        var source = el(data(p, 'picture'));
        if (source) {
            var fit = data(p, 'fit').split(' ');
            image.style.left = fit[0] + 'px';
            image.style.top = fit[1] + 'px';
            image.style.width = fit[2] + 'px';
            image.style.height = fit[3] + 'px';
            image.setAttribute('aria-label', SAID.picture + ' ' + p);
            image.removeAttribute('aria-hidden');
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

    // The window scaled to the browser window, whole. Narrower than tall, the
    // album's leaves stand one above the other.
    function fit() {
        var root = d.documentElement;
        var vw = root.clientWidth || innerWidth, vh = root.clientHeight || innerHeight;
        var album = el(ID.album);
        var stacked = vw < vh;
        if (album.classList.contains(contract['class'].stacked) !== stacked) {
            var right = el(ID.bookRight);
            if (stacked && !right.getAttribute('src')) right.src = el(ID.book).getAttribute('src');
            album.classList.toggle(contract['class'].stacked, stacked);
        }
        var win = el(cur ? ID.album : ID.cover);
        var w = win.offsetWidth, h = win.offsetHeight;
        if (!w || !h) return;
        var k = Math.min(vw / w, vh / h);
        if (k !== scale) { scale = k; drawPicture(); }
        el(ID.stage).style.transform = 'translate(' + (vw - w * k) / 2 + 'px,' +
            (vh - h * k) / 2 + 'px) scale(' + k + ')';
    }

    function hashPage() {
        var m = /^#(\d+)$/.exec(location.hash);
        var p = m ? parseInt(m[1], 10) : 0;
        return p >= 1 && p <= pageCount ? p : 0;
    }

    function openAlbum(p, how) {
        if (cur || opening) return;
        opening = true;
        el(ID.cover).hidden = true;
        el(ID.album).hidden = false;
        present(p, how);
        fit();
        el(ID.Command1).focus();
    }

    function ready() {
        pageCount = parseInt(d.body.getAttribute('data-' + DATA.pages), 10) || 0;
        auto = d.body.getAttribute('data-' + DATA.autoplay) === '1';
        el(ID.auto).checked = auto;
        var direct = hashPage();
        if (direct) openAlbum(direct, direct === 1 ? 'first' : 'jump');
    }

    var cover = el(ID.cover);
    function fromCover() {
        var go = function () { var p = hashPage() || 1; openAlbum(p, p === 1 ? 'first' : 'jump'); };
        if (d.readyState === 'loading') d.addEventListener('DOMContentLoaded', go);
        else go();
    }
    cover.addEventListener('dblclick', fromCover);
    cover.addEventListener('keydown', function (e) { if (e.key === 'Enter') fromCover(); });
    // A tap opens the album as the finger lifts, and is nothing more: the
    // mouse events and the click the browser makes of the same touch would
    // land on whichever control now stands under the finger. Its touchend is
    // cancelled, which keeps them from being made; any that come all the
    // same are swallowed until the next touch, press or key begins. The cover
    // asks for a double click, so the finger often comes down again on the
    // same spot at once: that touch is still the opening, and is nothing
    // more either.
    var tapOpening = false, openingTap = null;
    cover.addEventListener('pointerup', function (e) {
        if (e.pointerType !== 'touch') return;
        tapOpening = true;
        openingTap = { x: e.clientX, y: e.clientY, at: e.timeStamp };
        fromCover();
    });
    function secondTouch(e) {
        return e.pointerType === 'touch' && openingTap !== null &&
            e.timeStamp - openingTap.at <= doubleTapMs &&
            Math.abs(e.clientX - openingTap.x) <= doubleTapPx &&
            Math.abs(e.clientY - openingTap.y) <= doubleTapPx;
    }
    d.addEventListener('touchend', function (e) {
        if (tapOpening) e.preventDefault();
    }, { capture: true, passive: false });
    function swallow(e) {
        if (!tapOpening) return;
        e.preventDefault();
        e.stopImmediatePropagation();
        if (e.type === 'click') tapOpening = false;
    }
    ['mousedown', 'mouseup', 'click', 'dblclick'].forEach(function (type) {
        d.addEventListener(type, swallow, true);
    });
    d.addEventListener('pointerdown', function (e) {
        tapOpening = secondTouch(e);
        if (!tapOpening) openingTap = null;
    }, true);
    d.addEventListener('keydown', function () { tapOpening = false; openingTap = null; }, true);

    el(ID.Command1).addEventListener('click', playmid);
    el(ID.Command2).addEventListener('click', stopmid);
    el(ID.Command3).addEventListener('click', playwav);
    el(ID.Command4).addEventListener('click', unwav);
    el(ID.Label4).addEventListener('click', next);
    el(ID.Label4).addEventListener('keydown', function (e) {
        if (e.key !== 'Enter' || e.altKey || e.ctrlKey || e.metaKey) return;
        e.preventDefault();
        next();
    });
    el(ID.auto).addEventListener('change', function () {
        auto = el(ID.auto).checked;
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

    // A swipe to the left turns the page; one finger, begun off the controls,
    // mostly sideways. A tap on a control is that control's.
    var touchX = 0, touchY = 0, swiping = false;
    var album = el(ID.album);
    function onControl(target) {
        for (var n = target; n && n !== album; n = n.parentNode) {
            var tag = n.tagName;
            if (tag === 'BUTTON' || tag === 'INPUT' || tag === 'LABEL' || n.id === ID.Label4)
                return true;
        }
        return false;
    }
    album.addEventListener('touchstart', function (e) {
        swiping = e.touches.length === 1 && !onControl(e.target);
        touchX = e.changedTouches[0].clientX;
        touchY = e.changedTouches[0].clientY;
    }, { passive: true });
    album.addEventListener('touchend', function (e) {
        if (!swiping) return;
        swiping = false;
        var dx = e.changedTouches[0].clientX - touchX, dy = e.changedTouches[0].clientY - touchY;
        if (dx < -swipeReach && Math.abs(dx) > swipeSlant * Math.abs(dy)) next();
    });
    album.addEventListener('touchcancel', function () { swiping = false; });

    addEventListener('resize', fit);
    addEventListener('orientationchange', fit);
    if (window.visualViewport) visualViewport.addEventListener('resize', fit);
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
