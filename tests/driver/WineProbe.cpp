// Runs only when wine can run programs of this tree's word size.
int main()
{
    return 0;
}
