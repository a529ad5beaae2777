"""The manifest maker of the black-box tests: the seeds that the unit tests
read, and so check against the program's reader, are what the maker writes."""
import axml


def test_the_committed_manifest_seeds_are_what_the_maker_writes():
    for name, data in axml.seeds().items():
        assert (axml.SEEDS / name).read_bytes() == data, "run python3 tests/blackbox/axml.py"
