"""The bundle maker of the black-box tests: each bundle holds what the maker
says, every APK can be told apart, and the toc.pb seed that the unit tests
and the fuzzer read is the one the maker writes."""
import io
import json
import zipfile

import pytest

import bundles


def test_the_committed_toc_seed_is_what_the_maker_writes():
    assert bundles.SEED.read_bytes() == bundles.bundletool_toc(**bundles.GAME)[0], "run python3 tests/blackbox/bundles.py"


def game_set(path):
    return bundles.bundletool_set(path, **bundles.GAME)


@pytest.mark.parametrize("make", [bundles.bundletool_set, game_set, bundles.flat_set, bundles.apkm, bundles.xapk])
def test_a_bundle_holds_what_the_maker_returns(tmp_path, make):
    path = tmp_path / "bundle"
    files = make(path)
    with zipfile.ZipFile(path) as archive:
        assert {name: archive.read(name) for name in archive.namelist()} == files
        assert all(info.compress_type == zipfile.ZIP_STORED for info in archive.infolist())
    apks = [data for name, data in files.items() if name.endswith(".apk")]
    assert len(set(apks)) == len(apks)
    for data in apks:
        assert zipfile.ZipFile(io.BytesIO(data)).testzip() is None


@pytest.mark.parametrize("make", [bundles.bundletool_set, game_set])
def test_bundletool_set_names_every_apk_in_its_toc(tmp_path, make):
    files = make(tmp_path / "app.apks")
    assert next(iter(files)) == "toc.pb"
    for name in files:
        if name != "toc.pb":
            assert name.encode() in files["toc.pb"]
    splits_only = bundles.bundletool_set(tmp_path / "new.apks", variants=("splits",))
    assert not any(name.startswith("standalones/") for name in splits_only)


def test_xapk_manifest_lists_its_splits_and_expansions(tmp_path):
    files = bundles.xapk(tmp_path / "game.xapk", expansions=["main", "patch",
                                                            {"file": "x.obb", "install_path": "../x.obb"}])
    manifest = json.loads(files["manifest.json"])
    assert manifest["version_code"] == "1234"
    assert {s["file"] for s in manifest["split_apks"]} == {n for n in files if n.endswith(".apk")}
    assert [s["id"] for s in manifest["split_apks"]][0] == "base"
    assert [(e["file"], e["install_path"]) for e in manifest["expansions"]] == [
        ("Android/obb/com.example.game/main.1234.com.example.game.obb",
         "Android/obb/com.example.game/main.1234.com.example.game.obb"),
        ("Android/obb/com.example.game/patch.1234.com.example.game.obb",
         "Android/obb/com.example.game/patch.1234.com.example.game.obb"),
        ("x.obb", "../x.obb")]
    single = json.loads(bundles.xapk(tmp_path / "one.xapk", split=False, expansions=())["manifest.json"])
    assert "split_apks" not in single and "expansions" not in single


def test_encrypted_apkm_is_no_zip(tmp_path):
    data = bundles.encrypted_apkm(tmp_path / "old.apkm")
    assert (tmp_path / "old.apkm").read_bytes() == data
    assert not data.startswith(b"PK") and not zipfile.is_zipfile(tmp_path / "old.apkm")
