// Stands in for a damaged app library: it loads, but exports no entry point.
extern "C" int varnel_something_else()
{
    return 42;
}
